"""gkcoord for QGIS: a Processing provider over the gkcoord module."""


def classFactory(iface):  # noqa: N802 (QGIS's name)
    from .plugin import GkcoordPlugin
    return GkcoordPlugin(iface)
