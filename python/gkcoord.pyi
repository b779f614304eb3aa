"""Types of gkcoord, the Gauss-Krueger conversions of SK-42 on the
Krasovsky ellipsoid (the classic series, digit for digit), for type
checkers and editors. The docstrings are the module's own: help(gkcoord)."""
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

# A coordinate: a number, or anything numpy.asarray takes that holds numbers.
Coordinate = Union[float, int, npt.ArrayLike]
# A central meridian: degrees, or a "D M S" text; None: the zone of the point.
Meridian = Union[float, int, str, None]
Floats = npt.NDArray[np.floating[Any]]
Zones = npt.NDArray[np.int32]


class Error(ValueError): ...


class Keys:
    """The keys of a local system."""
    def __init__(self, *, cm: Meridian, x0: float, y0: float, x0_local: float, y0_local: float,
                 rotation: Union[float, str] = 0.0, scale: float = 1.0, name: str = "") -> None: ...
    @staticmethod
    def parse(text: str) -> "Keys": ...
    @staticmethod
    def read(path: str) -> "Keys": ...
    @property
    def cm(self) -> float: ...
    @property
    def name(self) -> str: ...
    @property
    def text(self) -> str: ...
    def to_local(self, X: Coordinate, Y: Coordinate) -> Tuple[Any, Any]: ...
    def from_local(self, x: Coordinate, y: Coordinate) -> Tuple[Any, Any]: ...


class Converter:
    """The settings of forward and inverse, read once, for many calls."""
    def __init__(self, *, cm: Meridian = None, zone_type: int = 6, method: str = "classic",
                 datum: str = "sk42", keys: Optional[Keys] = None, range_checks: bool = True,
                 errors: str = "raise", threads: int = 1) -> None: ...
    @overload
    def forward(self, lat: float, lon: float) -> Tuple[float, float, int]: ...
    @overload
    def forward(self, lat: Coordinate, lon: Coordinate) -> Tuple[Floats, Floats, Zones]: ...
    @overload
    def inverse(self, x: float, y: float) -> Tuple[float, float]: ...
    @overload
    def inverse(self, x: Coordinate, y: Coordinate) -> Tuple[Floats, Floats]: ...
    def forward_lines(self, lat_d: str, lat_m: str, lat_s: str, lon_d: str, lon_m: str,
                      lon_s: str, *, counter: int = 1, decimal: str = ".") -> List[str]: ...
    def inverse_lines(self, x: str, y: str, *, counter: int = 1,
                      decimal: str = ".") -> List[str]: ...


@overload
def forward(lat: float, lon: float, *, cm: Meridian = None, zone_type: int = 6,
            method: str = "classic", datum: str = "sk42", keys: Optional[Keys] = None,
            range_checks: bool = True, errors: str = "raise",
            threads: int = 1) -> Tuple[float, float, int]: ...
@overload
def forward(lat: Coordinate, lon: Coordinate, *, cm: Meridian = None, zone_type: int = 6,
            method: str = "classic", datum: str = "sk42", keys: Optional[Keys] = None,
            range_checks: bool = True, errors: str = "raise",
            threads: int = 1) -> Tuple[Floats, Floats, Zones]: ...


@overload
def inverse(x: float, y: float, *, cm: Meridian = None, zone_type: int = 6,
            method: str = "classic", datum: str = "sk42", keys: Optional[Keys] = None,
            range_checks: bool = True, errors: str = "raise",
            threads: int = 1) -> Tuple[float, float]: ...
@overload
def inverse(x: Coordinate, y: Coordinate, *, cm: Meridian = None, zone_type: int = 6,
            method: str = "classic", datum: str = "sk42", keys: Optional[Keys] = None,
            range_checks: bool = True, errors: str = "raise",
            threads: int = 1) -> Tuple[Floats, Floats]: ...


def forward_lines(lat_d: str, lat_m: str, lat_s: str, lon_d: str, lon_m: str, lon_s: str,
                  cm: str, zone_type: Union[int, str], *, counter: int = 1,
                  decimal: str = ".") -> List[str]: ...


def inverse_lines(x: str, y: str, *, zone_type: int = 6, cm: str = "", counter: int = 1,
                  decimal: str = ".", zone3: Optional[bool] = None) -> List[str]: ...


def forward_texts(lat: Sequence[float], lon: Sequence[float], *, cm: Meridian = None,
                  zone_type: int = 6, decimal: str = ".", errors: str = "raise",
                  keys: Optional[Keys] = None) -> List[Optional[Tuple[str, str, int]]]: ...


def inverse_texts(x: Sequence[float], y: Sequence[float], *, cm: Meridian = None,
                  zone_type: int = 6, decimal: str = ".", errors: str = "raise",
                  dd: bool = False) -> List[Optional[Tuple[str, str]]]: ...


def sheet(lat: Union[float, str], lon: Union[float, str], *, scale: Optional[int] = None,
          datum: str = "sk42") -> Dict[int, str]: ...


def sheet_name(lat: Union[float, str], lon: Union[float, str], scale: int, *,
               datum: str = "sk42") -> str: ...


def frame(name: str) -> Dict[str, Any]: ...


def region_sheets(lat1: float, lon1: float, lat2: float, lon2: float, *, scale: int,
                  limit: int = 100000) -> List[str]: ...


def grid(lat1: float, lon1: float, lat2: float, lon2: float, *, step: float = 1,
         cm: Meridian = None, zone_type: int = 6, clip: str = "box") -> List[Dict[str, Any]]: ...


def fit(X: Sequence[float], Y: Sequence[float], x: Sequence[float], y: Sequence[float], *,
        model: str = "similarity", cm: Meridian = None, tolerance: float = 0.0,
        drop_outliers: bool = False, ids: Sequence[str] = []) -> Dict[str, Any]: ...
