"""The Processing provider "gkcoord" and its algorithms."""
from qgis.core import QgsProcessingProvider

from . import algorithms


class GkcoordProvider(QgsProcessingProvider):
    def id(self):
        return "gkcoord"

    def name(self):
        return "gkcoord"

    def longName(self):  # noqa: N802
        return "gkcoord: SK-42 Gauss-Krüger, classic formulas"

    def loadAlgorithms(self):  # noqa: N802
        for algorithm in algorithms.ALL:
            self.addAlgorithm(algorithm())
