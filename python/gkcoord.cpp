// gkcoord for Python: the classic conversions digit for digit, on scalars
// and numpy arrays, the map sheets, and local systems.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "conversion.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "grid.hpp"
#include "lines.hpp"
#include "local.hpp"
#include "numtext.hpp"
#include "point.hpp"
#include "sheets.hpp"
#include "systems.hpp"
#include "transforms.hpp"

namespace py = pybind11;
using gk::Extended;

namespace {

// gkcoord.Error: a point that does not convert, with gkconv's message.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The decimal separator of the line functions' texts: one ASCII character,
// passed down with the texts (the process's own is '.' and stays so).
char DecimalOf(const std::string& decimal) {
  // The length is tested first, so decimal[0] is read from a text of exactly one byte. A non-ASCII
  // character in UTF-8 has two bytes or more and fails there already. The casts to unsigned char
  // keep a byte of 0x80 or above from reaching isdigit as a negative number, which the function
  // does not allow. A digit is refused since it could not be told from the digits of the number.
  if (decimal.size() != 1 || static_cast<unsigned char>(decimal[0]) >= 0x80 ||
      std::isdigit(static_cast<unsigned char>(decimal[0])))
    throw py::value_error("decimal is one ASCII character, not '" + decimal + "'");
  return decimal[0];
}

// The window's message, and a hint when the text that is no number holds the
// separator the other way round ("20.87" with decimal=',').
Error LineError(const gk::Exception& e, char decimal) {
  const std::string message = e.message();
  // The other separator exists for '.' and ',' alone; with a third one, such as ';', it is 0 and
  // the message goes out unchanged. With decimal=',' and a message that quotes "20.87", other is
  // '.', the search finds it and the hint is appended. The search covers the whole message, not
  // just the quoted text.
  const char other = decimal == ',' ? '.' : decimal == '.' ? ',' : 0;
  if (other && message.find(other) != std::string::npos)
    return Error(message + " (with decimal='" + std::string(1, other) + "' it reads)");
  return Error(message);
}

// A zone type of the line functions: the window's field text ("6", "3";
// another text gives no result line, as in the window) or the number 6 or 3.
std::string ZoneTypeText(const py::object& zone_type) {
  if (py::isinstance<py::str>(zone_type)) return zone_type.cast<std::string>();
  // Python's bool is a subclass of int, so True and False are excluded by name. A text is passed
  // on unchecked by the line above, while a number must be 6 or 3: 6 becomes "6", and 5 falls
  // through to the error.
  if (py::isinstance<py::int_>(zone_type) && !py::isinstance<py::bool_>(zone_type)) {
    const long long z = zone_type.cast<long long>();
    if (z == 6 || z == 3) return std::to_string(z);
  }
  throw py::value_error("zone_type is 6 or 3 (or the window's text), not " +
                        py::repr(zone_type).cast<std::string>());
}

// Takes and returns plain C++ values and touches no Python object, so the callers run it with the
// GIL released. The library's exception becomes an Error here, with the hint about the separator,
// and is turned into a Python exception only after the caller's release has ended.
std::vector<std::string> ForwardLines(const std::string& lat_d, const std::string& lat_m,
                                      const std::string& lat_s, const std::string& lon_d,
                                      const std::string& lon_m, const std::string& lon_s,
                                      const std::string& cm, const std::string& zone_type,
                                      int counter, char decimal) {
  // Sets up the thread that is about to compute, whatever it ran before. The setting is not left
  // to the import of the module, since Python may call from another thread than the one that
  // imported it; the workers in ConvertArrays call it for themselves too.
  gk::InitNumericEnvironment();
  try {
    return gk::ForwardConversion({lat_d, lat_m, lat_s, lon_d, lon_m, lon_s, cm, zone_type}, counter,
                                 decimal);
  } catch (const gk::Exception& e) {
    throw LineError(e, decimal);
  }
}

// zone_type 3 reads cm, as the window's 3-degree switch does.
std::vector<std::string> InverseLines(const std::string& x, const std::string& y, bool three,
                                      const std::string& cm, int counter, char decimal) {
  gk::InitNumericEnvironment();
  try {
    return gk::InverseConversion({x, y, three, cm}, counter, decimal);
  } catch (const gk::Exception& e) {
    throw LineError(e, decimal);
  }
}

// inverse_lines' zone: zone_type, or the older zone3 (True: 3), not both
// saying different things.
bool InverseLinesThree(int zone_type, const py::object& zone3) {
  // Leaves the zone type of the older argument undecided until the newer one is known to be 6 or
  // 3, so a wrong zone_type is refused even where zone3 is given.
  const bool three = zone_type == 3;
  if (zone_type != 6 && zone_type != 3)
    throw py::value_error("zone_type is 6 or 3, not " + std::to_string(zone_type));
  if (zone3.is_none()) return three;
  const bool old = zone3.cast<bool>();
  // A 6 may be the default or may have been typed, and the two look alike here, so zone3=True with
  // 6 gives a 3-degree zone. The one contradiction that can be seen is zone_type=3 with
  // zone3=False, which raises.
  if (old != three && zone_type != 6)
    throw py::value_error("zone3 and zone_type disagree: say zone_type=3 alone");
  return old || three;
}

// ---- Settings ---------------------------------------------------------------

struct KeysObject {
  // The keys are const and held by a shared pointer: MakeSettings hands on the pointer, so a
  // Converter can go on using the keys after the Python Keys object is gone. Code that has to
  // alter keys, as FitKeys does with the meridian, does so before wrapping them.
  std::shared_ptr<const geodesy::Keys> keys;
};

// A name as given, in any case ("WGS84", "Rigorous").
std::string Lower(std::string text) {
  // tolower takes the values of an unsigned char and EOF, and a byte of a non-ASCII letter can be
  // negative as a char, hence the inner cast. The text is a copy, so the caller still has the name
  // as typed for its messages.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Turns the option texts into settings once, ahead of the points, so that a wrong option raises
// ValueError whatever errors says. The names are compared in lower case, and the messages quote
// them as given. The text functions and Sheet come through here too, with fixed options where they
// offer none.
geodesy::Settings MakeSettings(const std::string& method_given, const std::string& datum_given,
                               const KeysObject* keys, bool range_checks) {
  const std::string method = Lower(method_given), datum = Lower(datum_given);
  geodesy::Settings s;
  // "classic" assigns nothing: it stands for the method that default-made Settings already have. A
  // change of that default would change what "classic" means here.
  if (method == "rigorous")
    s.method = geodesy::Method::Rigorous;
  else if (method != "classic")
    throw py::value_error("method is 'classic' or 'rigorous', not '" + method_given + "'");
  const geodesy::Datum* d = geodesy::FindDatum(datum);
  if (!d) {
    std::string known;
    const auto datums = geodesy::KnownDatums();
    for (std::size_t i = 0; i < datums.size(); ++i) {
      // Joins the names as a sentence would: nothing before the first, " or " before the last and
      // ", " between. Three names a, b and c give 'a', 'b' or 'c', and a single name stands alone.
      if (i) known += i + 1 == datums.size() ? " or " : ", ";
      known += "'" + datums[i].name + "'";
    }
    throw py::value_error("datum is " + known + ", not '" + datum_given + "'");
  }
  s.datum = *d;
  // The classic method on SK-42 itself needs no Transforms and works in either build. The other
  // combinations are refused here, ahead of the points: a failure met in the conversion is caught
  // point by point, and errors='nan' would turn it into an array of NaN without a word.
  if ((s.method == geodesy::Method::Rigorous || !s.datum.IsSk42()) &&
      !geodesy::Transforms::Available())
    throw py::value_error("this build has no rigorous method and no datum shift");
  if (keys) s.keys = keys->keys;
  s.range_checks = range_checks;
  return s;
}

// Gives true for 6 and false for 3, and raises for another number, so the callers can take the
// negation as "three" without a check of their own.
bool SixDegree(int zone_type) {
  if (zone_type != 6 && zone_type != 3)
    throw py::value_error("zone_type is 6 or 3, not " + std::to_string(zone_type));
  return zone_type == 6;
}

// Raise reports the failing point of the lowest index and returns no arrays. Nan puts NaN in both
// results of a failing point, with 0 for its zone, and goes on with the others.
enum class OnError { Raise, Nan };

OnError ReadErrors(const std::string& errors) {
  if (Lower(errors) == "raise") return OnError::Raise;
  if (Lower(errors) == "nan") return OnError::Nan;
  throw py::value_error("errors is 'raise' or 'nan', not '" + errors + "'");
}

// One conversion of a point: two values in, three out (the third: the
// zone), or a failure's message.
// The zone number as an int32 holds it; a meridian far beyond the globe
// (without the range checks) gives one that no integer holds.
std::string ZoneOf(Extended number, int& zone) {
  // The comparison is written in the negative so that NaN, which compares false with everything,
  // lands in the message as well. The test must come before the cast, since converting a floating
  // value outside int's range is undefined. An empty return means that zone was set: 7 gives zone
  // 7 and no message.
  if (!(std::fabs(number) <= 2147483647.0L))
    return "the zone number " + gk::FormatGeneral(number) + " does not fit an integer";
  zone = static_cast<int>(number);
  return {};
}

// The converter that Run and ConvertArrays call for a point. An empty string means success;
// otherwise it is the failure's message, and the results are not to be used, even if some were
// written. It holds the settings by reference, so it must not outlive them. The Transforms come
// from the caller, since each thread has its own.
struct PointForward {
  const geodesy::Settings& settings;
  bool six;
  bool has_cm;
  Extended cm;
  std::string operator()(Extended lat, Extended lon, geodesy::Transforms& t, Extended& x,
                         Extended& y, int& zone, std::string* warning) const {
    geodesy::ForwardResult r;
    try {
      // The pointer says whether there is a meridian at all: null leaves the choice of the zone to
      // the library, and has_cm keeps the 0 in cm from being taken for Greenwich.
      geodesy::ForwardDegrees(settings, lat, lon, has_cm ? &cm : nullptr, six, t, r);
    } catch (const gk::Exception& e) {
      return e.message();
    }
    x = r.numbers.X;
    if (r.six_degree_zone) {
      // Puts the zone number in front of the seven-digit easting: zone 7 with Y 400421.914 gives
      // 7400421.914. This is done in extended precision, before the result is rounded to the
      // caller's type.
      y = r.numbers.Zone * 1000000 + r.numbers.Y;
      if (std::string e = ZoneOf(r.numbers.Zone, zone); !e.empty()) return e;
    } else {
      y = r.numbers.Y;
      // Outside a 6-degree zone Y stays plain and 0 says that no zone number belongs to it, as in
      // a 3-degree zone or with keys.
      zone = 0;
    }
    // A null pointer means that the caller takes no warnings. The array loop passes null, as it
    // runs without the GIL and could not issue them; the scalar path passes a string and hands it
    // to Warn.
    if (warning) *warning = r.warning;
    return {};
  }
  // Up to geodesy::kValuesGroup float64 points at once; done[i] false:
  // point i goes through operator() (its failure or its warning).
  void Group(const double* lat, const double* lon, std::size_t n, double* x, double* y, int* zone,
             bool* done) const {
    geodesy::ForwardDegreesGroup(settings, lat, lon, has_cm ? &cm : nullptr, six, n, x, y, zone,
                                 done);
  }
};

// The inverse with the same calling contract as PointForward, so that one array loop serves both.
// When three is false, cm is whatever the caller filled in, 0 if none was given.
struct PointInverse {
  const geodesy::Settings& settings;
  bool three;
  Extended cm;
  std::string operator()(Extended X, Extended Y, geodesy::Transforms& t, Extended& lat,
                         Extended& lon, int& zone, std::string* warning) const {
    geodesy::InverseResult r;
    try {
      geodesy::InverseMetres(settings, X, Y, three, cm, t, r);
    } catch (const gk::Exception& e) {
      return e.message();
    }
    lat = r.numbers.Latitude;
    lon = r.numbers.Longitude;
    // The inverse does not return the zone to Python, yet a zone number that no int holds still
    // fails the point, so both directions refuse the same kind of input.
    if (std::string e = ZoneOf(r.numbers.Zone, zone); !e.empty()) return e;
    if (warning) *warning = r.warning;
    return {};
  }
  void Group(const double* X, const double* Y, std::size_t n, double* lat, double* lon, int* zone,
             bool* done) const {
    geodesy::InverseMetresGroup(settings, X, Y, three, cm, n, lat, lon, zone, done);
  }
};

bool IsArray(const py::handle& h) { return py::isinstance<py::array>(h); }

// Compares descriptors by identity, which works because numpy keeps one descriptor object for each
// native built-in type. A longdouble array in foreign byte order has another descriptor and so
// takes the float64 path.
bool IsLongDouble(const py::array& a) {
  return a.dtype().is(py::dtype::of<long double>());
}

// The conversion of two arrays, of one dtype T, on `threads` threads.
template <class T, class Convert>
py::tuple ConvertArrays(const py::array& a_in, const py::array& b_in, const Convert& convert,
                        int threads, OnError on_error, bool third_is_zone) {
  using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;
  // Gives both inputs as contiguous arrays of T, converting integers and other float types and
  // copying where the layout differs. The loop below relies on this to index them flat, which
  // would go wrong on the strided views that broadcasting makes. A failed conversion yields an
  // empty object, not an exception, hence the test that follows.
  const Array a = Array::ensure(a_in), b = Array::ensure(b_in);
  if (!a || !b) throw py::value_error("the arrays must hold numbers");
  // The numbers of dimensions are compared first, because std::equal reads as many extents of b as
  // a has dimensions.
  if (a.ndim() != b.ndim() || !std::equal(a.shape(), a.shape() + a.ndim(), b.shape()))
    throw py::value_error("the two arrays must have the same shape");
  std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim());
  Array out1(shape), out2(shape);
  // The zones only where they are returned: the inverse's go into a block's
  // scratch.
  py::array_t<int> zones(third_is_zone ? shape : std::vector<py::ssize_t>{0});
  const py::ssize_t n = a.size();
  // The raw pointers are taken while the GIL is still held. The workers use these pointers and not
  // the Python arrays, which stay alive in this function until the threads have been joined.
  const T* pa = a.data();
  const T* pb = b.data();
  T* p1 = out1.mutable_data();
  T* p2 = out2.mutable_data();
  int* const zones_out = third_is_zone ? zones.mutable_data() : nullptr;
  // Checked while the GIL is held, as the error is a Python one. Run's scalar path does not come
  // here, so a scalar call does not look at threads.
  if (threads < 1) throw py::value_error("threads is 1 or more");
  // The threads take blocks of points in turn, so that a thread that the
  // machine holds up leaves its share to the others.
  constexpr py::ssize_t kBlock = 8192;
  // Rounds up, so a last partial block counts: 20000 points give 28191 / 8192 = 3 blocks, of 8192,
  // 8192 and 3616 points.
  const py::ssize_t blocks = (n + kBlock - 1) / kBlock;
  // No more workers than blocks, and at least one: 8 threads for 3 blocks become 3 workers. Empty
  // arrays have 0 blocks and still 1 worker, which finds nothing to take and returns, so the
  // results are empty arrays.
  const py::ssize_t count = std::max<py::ssize_t>(1, std::min<py::ssize_t>(threads, blocks));
  struct Failure {
    py::ssize_t index = -1;
    std::string message;
  };
  // One slot a worker, made in full before the threads start. A worker writes its own slot only,
  // and the slots are read after the join, so they need no lock. An index of -1 means that the
  // worker met no failure.
  std::vector<Failure> failures(count);
  // The next block to hand out. fetch_add gives a block to one worker alone, and the numbers rise,
  // so when a block is taken the ones before it have been taken already.
  std::atomic<py::ssize_t> next{0};
  std::atomic<py::ssize_t> failed_block{blocks};  // the lowest block with a failure
  {
    // Lasts to the end of this inner scope: the GIL is held again before the code below throws an
    // Error or builds the tuple. Nothing inside the scope may touch a Python object.
    py::gil_scoped_release release;
    const gk::ConvertingThreads converting;  // the decimal separator stays '.'
    auto work = [&](py::ssize_t part) {
      gk::InitNumericEnvironment();
      // One for each worker, made on its own thread, since PROJ objects are not shared between
      // threads. It lives through all the blocks the worker takes, so what it has set up for a
      // datum or an ellipsoid serves again instead of being made for each block.
      geodesy::Transforms transforms;
      Failure& failure = failures[part];
      for (py::ssize_t block; (block = next.fetch_add(1)) < blocks;) {
        // After a failure that raises, the blocks before it are finished
        // and none after it is begun: the first failure is the lowest
        // point's, whichever thread came to it first.
        if (on_error == OnError::Raise && failed_block.load() < block) return;
        // Keeps the last block within the arrays: with 20000 points, block 2 starts at 16384 and
        // ends at 20000, not at 24576.
        const py::ssize_t end = std::min(n, (block + 1) * kBlock);
        const py::ssize_t base = block * kBlock;
        int scratch[kBlock];
        // Zones are indexed from the start of the block in either case, so the code below need not
        // know where they go. Point 16390 of block 2 is pz[6], which is zones_out[16390] in the
        // forward direction and scratch[6] in the inverse.
        int* const pz = zones_out ? zones_out + base : scratch;  // pz[i - base]
        constexpr py::ssize_t kGroup = geodesy::kValuesGroup;
        bool done[kGroup];
        for (py::ssize_t i = block * kBlock; i < end; ++i) {
          // float64 points a group at a time through the unchecked series;
          // those it leaves, one by one.
          const py::ssize_t k = (i - block * kBlock) % kGroup;
          if (k == 0) {
            // The last group of a block may be short. The size stops at the block's end, so Group
            // neither reads past the arrays nor writes into points that belong to another worker.
            const auto size = static_cast<std::size_t>(std::min(kGroup, end - i));
            // The group call is compiled in only for float64 and a converter that has a Group
            // method. For longdouble, or for the lambda of KeysMap, which has none, the flags are
            // set to false and the loop below converts point by point.
            if constexpr (std::is_same_v<T, double> &&
                          requires { convert.Group(pa, pb, size, p1, p2, pz, done); })
              convert.Group(pa + i, pb + i, size, p1 + i, p2 + i, pz + (i - base), done);
            else
              std::fill(done, done + size, false);
          }
          // Group has already written both results and the zone of such a point. The flags are
          // filled anew at the start of each group, so k always indexes the group that holds i.
          if (done[k]) continue;
          Extended r1 = 0, r2 = 0;
          int zone = 0;
          // The null pointer at the end drops the point's warning, so array calls issue none.
          // Values go in as extended precision whatever T is, which is exact for a float64 input.
          std::string e = convert(static_cast<Extended>(pa[i]), static_cast<Extended>(pb[i]),
                                  transforms, r1, r2, zone, nullptr);
          if (!e.empty()) {
            // Keeps this worker's lowest failing index. It is recorded with errors='nan' too,
            // though only the raising case reads it afterwards. The message is moved, so e must
            // not be used after this line.
            if (failure.index < 0 || i < failure.index) failure = {i, std::move(e)};
            // Both results become NaN, even if the converter had written one of them before it
            // failed, and the zone is set to 0 so that the returned array holds no leftover
            // memory.
            p1[i] = p2[i] = std::numeric_limits<T>::quiet_NaN();
            pz[i - base] = 0;
            if (on_error == OnError::Raise) {
              // Lowers failed_block to this block without a lock. A failed exchange reloads seen,
              // and the loop ends once this block is stored or another worker has stored one as
              // low. If 9 is stored and block 5 fails, 5 replaces it; a failure in block 7 after
              // that finds 7 < 5 false and leaves it.
              for (py::ssize_t seen = failed_block.load();
                   block < seen && !failed_block.compare_exchange_weak(seen, block);) {
              }
              // Leaves the block, not the worker: the later points here have higher indexes and
              // cannot be the first failure. The next block the worker asks for lies after this
              // one, so it then returns, or finds no block left.
              break;
            }
            continue;
          }
          // The one rounding to the caller's type, after the whole computation in extended
          // precision. For longdouble arrays it changes nothing.
          p1[i] = static_cast<T>(r1);
          p2[i] = static_cast<T>(r2);
          pz[i - base] = zone;
        }
      }
    };
    // A single worker runs on the calling thread, which spares small arrays the start of a thread.
    if (count == 1) {
      work(0);
    } else {
      // The threads that start (a limit of processes may stop some), and
      // this one: the blocks are shared out as they are taken.
      std::vector<std::thread> pool;
      // Counts the threads that did start and so becomes the slot of the calling thread. With 4
      // workers, parts 0 to 2 go to new threads and part 3 runs here. If the second thread cannot
      // start, part is 1: part 0 runs on its own thread, part 1 here, and slots 2 and 3 keep their
      // -1.
      py::ssize_t part = 0;
      for (; part + 1 < count; ++part) {
        try {
          pool.emplace_back(work, part);
        } catch (const std::system_error&) {
          break;
        }
      }
      work(part);
      // The workers hold references to this function's locals, so they must end before the scope
      // does. The join also makes their results and failure slots visible to this thread.
      for (std::thread& t : pool) t.join();
    }
  }
  if (on_error == OnError::Raise) {
    // Each slot holds its worker's own lowest failure, so the lowest of the slots is the first
    // failing point of the whole array. The index counts points flat in C order: in arrays of
    // shape (2, 3), element [1, 0] is point 3.
    const Failure* first = nullptr;
    for (const Failure& f : failures)
      if (f.index >= 0 && (!first || f.index < first->index)) first = &f;
    if (first) throw Error("point " + std::to_string(first->index) + ": " + first->message);
  }
  if (third_is_zone) return py::make_tuple(out1, out2, zones);
  return py::make_tuple(out1, out2);
}

void Warn(const std::string& warning) {
  // PyErr_WarnEx returns a negative number when the caller's filters turn warnings into
  // exceptions. The Python error is set by then, and throwing error_already_set carries it out.
  // The GIL must be held here.
  if (!warning.empty() && PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0)
    throw py::error_already_set();
}

// An input as numpy takes it (an array, a list, a tuple, a scalar) that
// holds numbers: a bool, a date, a text or an object is no coordinate, and
// numpy would turn it into one.
py::array Numbers(const py::object& value, const char* name) {
  const py::array a = py::module_::import("numpy").attr("asarray")(value);
  // Checks numpy's type kind: 'f', 'i' and 'u' are floats, signed and unsigned integers. Bools
  // ('b'), complex numbers ('c') and objects ('O') are refused. An empty list becomes a float64
  // array and passes, giving empty results.
  const char kind = a.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u')
    throw py::type_error(std::string(name) + " must hold numbers (floats or integers), not " +
                         py::str(a.dtype()).cast<std::string>());
  return a;
}

// Decides whether the answer is arrays or plain floats. An array without dimensions counts as an
// array and gives arrays; a numpy scalar is not an array and takes the scalar path.
bool IsArrayLike(const py::handle& h) {
  return IsArray(h) || py::isinstance<py::list>(h) || py::isinstance<py::tuple>(h);
}

// Scalars or arrays through one conversion; arrays broadcast against each
// other (a scalar against an array) as numpy does.
template <class Convert>
py::object Run(const py::object& a, const py::object& b, const Convert& convert, int threads,
               const std::string& errors, bool third_is_zone, const char* const (&names)[2]) {
  const OnError on_error = ReadErrors(errors);
  // Both inputs are checked here even for scalars, where the resulting arrays go unused: without
  // it, True would pass the cast to double below as 1.
  py::array aa = Numbers(a, names[0]), bb = Numbers(b, names[1]);
  if (IsArrayLike(a) || IsArrayLike(b)) {
    py::tuple both;
    try {
      // A latitude array of 5 points and one longitude become two arrays of 5. numpy may return a
      // list or a tuple of views, and py::tuple takes either; ConvertArrays then makes contiguous
      // copies of the views where it needs them.
      both = py::module_::import("numpy").attr("broadcast_arrays")(aa, bb);
    } catch (const py::error_already_set& e) {
      // Only a ValueError means shapes that do not fit and gets the message with the argument
      // names. Another error, such as running out of memory, goes on unchanged.
      if (!e.matches(PyExc_ValueError)) throw;
      const auto shape = [](const py::array& x) { return py::str(x.attr("shape")).cast<std::string>(); };
      throw py::value_error(std::string(names[0]) + " and " + names[1] +
                            " must have the same shape, or shapes that broadcast, not " +
                            shape(aa) + " and " + shape(bb));
    }
    aa = both[0];
    bb = both[1];
    // One longdouble input is enough to compute and return both results in longdouble, so its
    // extra digits are kept. Other types, float32 and integers among them, are converted to
    // float64 and give float64 results.
    if (IsLongDouble(aa) || IsLongDouble(bb))
      return ConvertArrays<long double>(aa, bb, convert, threads, on_error, third_is_zone);
    return ConvertArrays<double>(aa, bb, convert, threads, on_error, third_is_zone);
  }
  gk::InitNumericEnvironment();
  geodesy::Transforms transforms;
  Extended r1 = 0, r2 = 0;
  int zone = 0;
  std::string warning;
  const std::string e = convert(static_cast<Extended>(a.cast<double>()),
                                static_cast<Extended>(b.cast<double>()), transforms, r1, r2,
                                zone, &warning);
  if (!e.empty()) {
    if (on_error == OnError::Raise) throw Error(e);
    // The zone is still 0 here, as the converters set it only when they succeed, so a failed
    // scalar gives NaN, NaN and 0, the same as a failed point of an array.
    r1 = r2 = std::numeric_limits<double>::quiet_NaN();
  }
  // Empty after a failure, as the converters fill it last. If the filters make warnings errors,
  // this throws and the caller gets the exception instead of the result.
  Warn(warning);
  if (third_is_zone)
    return py::make_tuple(static_cast<double>(r1), static_cast<double>(r2), zone);
  return py::make_tuple(static_cast<double>(r1), static_cast<double>(r2));
}

// A central meridian: degrees, or "D M S".
Extended Meridian(const py::object& cm) {
  // A text goes to ReadDegrees and straight into an extended value, so "38 29 0" need not be
  // rounded to a double on the way. A number is cast to double first and then widened.
  if (py::isinstance<py::str>(cm)) {
    Extended degrees;
    const std::string text = cm.cast<std::string>();
    if (!geodesy::ReadDegrees(text, degrees))
      throw py::value_error("cm is degrees or \"D M S\", not '" + text + "'");
    return degrees;
  }
  return static_cast<Extended>(cm.cast<double>());
}

// Checks the options in full before it looks at the points. The converter refers to the local
// settings, which stay alive until Run has joined its threads and returned.
py::object Forward(const py::object& lat, const py::object& lon, const py::object& cm,
                   int zone_type, const std::string& method, const std::string& datum,
                   const KeysObject* keys, bool range_checks, const std::string& errors,
                   int threads) {
  const geodesy::Settings settings = MakeSettings(method, datum, keys, range_checks);
  const bool six = SixDegree(zone_type);
  // The keys fix the zone themselves, so a meridian or a 3-degree zone beside them is refused, not
  // ignored. zone_type=6 passes even if typed, as it cannot be told from the default.
  if (keys && (!cm.is_none() || !six))
    throw py::value_error("keys give the central meridian and the zone: no cm or zone_type");
  // The 0 for a missing meridian only fills the field: the flag before it tells the converter not
  // to use it. Meridian is not called with None, whose cast to a number would fail.
  PointForward convert{settings, six, !cm.is_none(), cm.is_none() ? 0 : Meridian(cm)};
  static const char* const kNames[2] = {"lat", "lon"};
  return Run(lat, lon, convert, threads, errors, true, kNames);
}

py::object Inverse(const py::object& x, const py::object& y, const py::object& cm,
                   int zone_type, const std::string& method, const std::string& datum,
                   const KeysObject* keys, bool range_checks, const std::string& errors,
                   int threads) {
  const geodesy::Settings settings = MakeSettings(method, datum, keys, range_checks);
  const bool three = !SixDegree(zone_type);
  if (keys && (!cm.is_none() || three))
    throw py::value_error("keys give the central meridian and the zone: no cm or zone_type");
  // Y in a 3-degree zone carries no zone digits, so nothing in the input says which meridian it is
  // measured from. Forward needs no such check, since the longitude can pick the zone.
  if (three && cm.is_none() && !keys)
    throw py::value_error("a 3-degree zone needs its central meridian: say cm=");
  PointInverse convert{settings, three, cm.is_none() ? 0 : Meridian(cm)};
  static const char* const kNames[2] = {"x", "y"};
  return Run(x, y, convert, threads, errors, false, kNames);
}

// ---- Sheets -------------------------------------------------------------------

// An angle as the CLI takes it: decimal degrees, or a text ("55 45 20.87").
geodesy::AngleTexts AngleOf(const py::object& angle, std::string& storage) {
  // The returned pieces are views into storage, or into literals for the empty ones, so the caller
  // must keep storage alive and unchanged as long as it uses the result. Sheet therefore has a
  // separate string for each angle.
  if (py::isinstance<py::str>(angle)) {
    storage = angle.cast<std::string>();
    std::vector<std::string_view> parts;
    std::string_view s = storage;
    for (std::size_t i = 0; i < s.size();) {
      // find gives npos when no blank is left, and min turns that into the end of the text. "55 45
      // 20.87" has 11 characters: the ends are 2, 5 and 11, giving "55", "45" and "20.87". With
      // two blanks in a row end equals i, so no empty piece is stored.
      const std::size_t end = std::min(s.find(' ', i), s.size());
      if (end > i) parts.push_back(s.substr(i, end - i));
      i = end + 1;
    }
    // Three pieces are degrees, minutes and seconds, and one is decimal degrees. Two pieces, four
    // or none are refused, as their form would be a guess. Whether the pieces are numbers is left
    // to the library.
    if (parts.size() == 3) return {parts[0], parts[1], parts[2], gk::AngleForm::Dms};
    if (parts.size() == 1) return {parts[0], "", "", gk::AngleForm::DecimalDegrees};
    throw py::value_error("an angle is degrees, or 'D M S', not '" + storage + "'");
  }
  char text[64];
  // 17 significant digits are enough to read the same double back, so the way through text loses
  // nothing. The longest such text is far shorter than the buffer.
  std::snprintf(text, sizeof text, "%.17g", angle.cast<double>());
  storage = text;
  // The library reads texts with its own separator, so the point that snprintf writes is replaced
  // by it. Since the module sets that separator to '.', this changes nothing at present, but the
  // text stays right if the setting is another.
  for (char& c : storage)
    if (c == '.') c = gk::DecimalSeparator;
  return {storage, "", "", gk::AngleForm::DecimalDegrees};
}

// The sheets of every scale that hold a point, or of the one scale given: a
// dict of scale to name either way.
py::dict Sheet(const py::object& lat, const py::object& lon, const py::object& scale,
               const std::string& datum) {
  const geodesy::Settings settings = MakeSettings("classic", datum, nullptr, true);
  int s = 0;
  // None asks for every scale, which the library is told by s = 0. A 0 that the caller gives is
  // checked against the list like another number and does not mean every scale.
  if (!scale.is_none()) {
    s = scale.cast<int>();
    if (std::find(std::begin(geodesy::kSheetScales), std::end(geodesy::kSheetScales), s) ==
        std::end(geodesy::kSheetScales))
      throw py::value_error("scale is one of 1000000, 500000, ..., 2000, not " +
                            std::to_string(s));
  }
  std::string a, b;
  const geodesy::AngleTexts la = AngleOf(lat, a), lo = AngleOf(lon, b);
  gk::InitNumericEnvironment();
  geodesy::Transforms transforms;
  std::vector<geodesy::Sheet> sheets;
  // Only the library's exception is translated; it arises after the arguments have been read, so a
  // wrong argument stays a plain ValueError and a point without a sheet becomes an Error.
  try {
    sheets = geodesy::SheetsOfPoint(settings, la, lo, s, transforms);
  } catch (const gk::Exception& e) {
    throw Error(e.message());
  }
  py::dict names;
  for (const geodesy::Sheet& sheet : sheets) names[py::int_(sheet.scale)] = sheet.name;
  return names;
}

py::dict Frame(const std::string& name) {
  gk::InitNumericEnvironment();
  geodesy::Transforms transforms;
  geodesy::FrameCorners f;
  try {
    geodesy::FrameOfSheet(name, geodesy::Settings{}, transforms, f);
  } catch (const gk::Exception& e) {
    throw Error(e.message());
  }
  py::dict corners;
  for (const auto& c : f.corners) {
    std::string x, y;
    // The corner's coordinates go out twice, as texts written by the library's own formatting and
    // below as numbers. The texts are rounded and the numbers are not, so neither is made from the
    // other.
    gk::AppendX(x, c.numbers.X);
    gk::AppendZoneY(y, c.numbers, true);
    py::dict corner;
    corner["lat"] = c.LatitudeText();
    corner["lon"] = c.LongitudeText();
    corner["x"] = static_cast<double>(c.numbers.X);
    // The zone goes in front of Y as in PointForward, so this number can be given to inverse with
    // its default 6-degree zone.
    corner["y"] = static_cast<double>(c.numbers.Zone * 1000000 + c.numbers.Y);
    corner["x_text"] = x;
    corner["y_text"] = y;
    corners[c.name] = corner;
  }
  py::dict out;
  out["name"] = name;
  out["scale"] = f.frame.scale;
  out["zone"] = f.frame.zone;
  out["central_meridian"] = f.central_meridian;
  out["corners"] = corners;
  // Comes last because Warn throws when the filters make warnings errors; the dict is then dropped
  // and the caller gets the exception.
  if (!f.frame.warning.empty()) Warn(f.frame.warning);
  return out;
}

std::string SheetName(const py::object& lat, const py::object& lon, int scale,
                      const std::string& datum) {
  // Sheet checks the scale and raises for one it does not know, so the lookup below finds its key.
  // Passing the scale makes the library name one sheet, not the sheets of every scale.
  const py::dict names = Sheet(lat, lon, py::int_(scale), datum);
  return names[py::int_(scale)].cast<std::string>();
}

// Settings read once for many calls, as pyproj's Transformer: the module's
// forward and inverse with these arguments.
class Converter {
 public:
  // Reads and checks the options once; afterwards the object does not change, and its const
  // methods only build a small converter and call Run. A wrong method or datum is found first, as
  // settings_ is the first member to be initialised. The lines are possible only for what the
  // windows compute, so lines_ records whether the options allow them.
  Converter(const py::object& cm, int zone_type, const std::string& method,
            const std::string& datum, const KeysObject* keys, bool range_checks,
            const std::string& errors, int threads)
      : settings_(MakeSettings(method, datum, keys, range_checks)),
        six_(SixDegree(zone_type)),
        has_cm_(!cm.is_none()),
        cm_(cm.is_none() ? 0 : Meridian(cm)),
        errors_(errors),
        threads_(threads),
        cm_text_(cm.is_none() ? "" : LineText(cm)),
        lines_(Lower(method) == "classic" && settings_.datum.IsSk42() && !keys) {
    // The same rule as in the module's functions, placed in the body because it needs members that
    // the initialisers above have set. An exception here means that no object is made.
    if (keys && (has_cm_ || !six_))
      throw py::value_error("keys give the central meridian and the zone: no cm or zone_type");
    // Called for its check alone, and the answer is dropped: a wrong text raises now and not at
    // the first conversion. Run reads the kept text again on each call.
    ReadErrors(errors);
    if (threads < 1) throw py::value_error("threads is 1 or more, not " + std::to_string(threads));
    // Written now, while the Python object cm is at hand; only its value and text are kept
    // afterwards, so __repr__ just returns the finished string.
    description_ = "<gkcoord.Converter zone_type=" + std::to_string(zone_type) + " cm=" +
                   (has_cm_ ? py::str(cm).cast<std::string>() : std::string("auto")) +
                   " method=" + Lower(method) + " datum=" + Lower(datum) +
                   (keys ? " keys=" + keys->keys->name : std::string()) + ">";
  }
  py::object Forward(const py::object& lat, const py::object& lon) const {
    PointForward convert{settings_, six_, has_cm_, cm_};
    static const char* const kNames[2] = {"lat", "lon"};
    return Run(lat, lon, convert, threads_, errors_, true, kNames);
  }
  py::object Inverse(const py::object& x, const py::object& y) const {
    // Checked at the call and not in the constructor, because a 3-degree converter without a
    // meridian is still good for forward, which takes the zone from the longitude.
    if (!six_ && !has_cm_ && !settings_.keys)
      throw py::value_error("a 3-degree zone needs its central meridian: say cm=");
    PointInverse convert{settings_, !six_, cm_};
    static const char* const kNames[2] = {"x", "y"};
    return Run(x, y, convert, threads_, errors_, false, kNames);
  }
  // The window's lines of this zone: its central meridian as the field's text.
  std::vector<std::string> ForwardLinesOf(const std::string& lat_d, const std::string& lat_m,
                                          const std::string& lat_s, const std::string& lon_d,
                                          const std::string& lon_m, const std::string& lon_s,
                                          int counter, const std::string& decimal) const {
    // The order of checks matters for the message: options that rule out the lines altogether are
    // reported before a missing meridian, so the caller is not sent to add a cm that would not
    // help.
    WindowsOnly();
    if (!has_cm_)
      throw py::value_error("forward_lines needs the window's central meridian: say cm=");
    const char d = DecimalOf(decimal);
    const std::string cm = CmText(d);
    // Released only after the separator has been checked, as that may throw a Python error. From
    // here on plain strings are used. If ForwardLines throws, leaving the scope takes the GIL back
    // before pybind11 turns the Error into a Python exception.
    py::gil_scoped_release release;
    return ForwardLines(lat_d, lat_m, lat_s, lon_d, lon_m, lon_s, cm, six_ ? "6" : "3", counter, d);
  }
  std::vector<std::string> InverseLinesOf(const std::string& x, const std::string& y, int counter,
                                          const std::string& decimal) const {
    WindowsOnly();
    // A 6-degree Y names its zone by its digits, so the meridian is required for 3 degrees only,
    // unlike in the forward lines, where the window's field is always needed.
    if (!six_ && !has_cm_)
      throw py::value_error("a 3-degree zone needs its central meridian: say cm=");
    const char d = DecimalOf(decimal);
    const std::string cm = CmText(d);
    py::gil_scoped_release release;
    return InverseLines(x, y, !six_, cm, counter, d);
  }
  const std::string& Description() const { return description_; }

 private:
  // The central meridian as the window's field holds it in separator d.
  std::string CmText(char d) const {
    std::string cm = cm_text_;
    // The text was kept with a point, and the field must use the separator of this call: "38.5"
    // with d=',' becomes "38,5". The change is made on a copy, since calls may differ in their
    // separator.
    std::replace(cm.begin(), cm.end(), '.', d);
    return cm;
  }
  // A number as the window's field would hold it ("39", "38.5"), or the text.
  static std::string LineText(const py::object& cm) {
    // Takes Python's own text of a number, so 39 gives "39" and 38.5 gives "38.5", without the
    // long tail of digits that %.17g can print. A text is kept as given. It is static because the
    // constructor calls it while members are still being initialised.
    if (py::isinstance<py::str>(cm)) return cm.cast<std::string>();
    return py::str(cm).cast<std::string>();
  }
  void WindowsOnly() const {
    if (!lines_)
      throw py::value_error(
          "the lines are the windows': method='classic', datum='sk42' and no keys");
  }

  // Members are initialised in the order of these declarations, not in that of the constructor's
  // list. The initialiser of lines_ reads settings_, so settings_ must stay ahead of it.
  geodesy::Settings settings_;
  bool six_, has_cm_;
  // 0 when no meridian was given; has_cm_ tells that apart from a meridian of 0 degrees.
  Extended cm_;
  std::string errors_;
  int threads_;
  std::string cm_text_;
  bool lines_;
  std::string description_;
};

// The texts of points as gkconv's layers and tables write them, digit for
// digit: forward X and Y (with the zone digits in a 6-degree zone), inverse
// B and L in degrees, minutes and seconds. A failed point is None, or
// raises with its index.
enum class Texts { Forward, Inverse };

// Works in three steps: it reads the sequences into doubles with the GIL held, converts without
// the GIL, and builds the list with it again. Failures are stored by point in the middle step and
// become None or an exception only in the last.
py::list PointTexts(Texts kind, const py::sequence& a, const py::sequence& b, const py::object& cm,
                    int zone_type, const std::string& decimal, const std::string& errors,
                    const KeysObject* keys = nullptr, bool dd = false) {
  // Stricter than DecimalOf, which allows another ASCII character: here the separator is put in by
  // replacement after the formatting, and only '.' and ',' are offered.
  if (decimal != "." && decimal != ",") throw py::value_error("decimal is '.' or ',', not '" + decimal + "'");
  const bool raise = Lower(errors) == "raise";
  if (!raise && Lower(errors) != "none")
    throw py::value_error("errors is 'raise' or 'none', not '" + errors + "'");
  const bool six = SixDegree(zone_type);
  if (kind == Texts::Inverse && !six && cm.is_none())
    throw py::value_error("a 3-degree zone needs its cm: X and Y do not say it");
  if (keys && (!cm.is_none() || !six))
    throw py::value_error("keys give the central meridian and the zone: no cm or zone_type");
  // The texts have no options for method, datum or checks: they are classic, on SK-42 and with the
  // range checks on. The keys may be null, and for the inverse they are, since its binding offers
  // none.
  const geodesy::Settings settings = MakeSettings("classic", "sk42", keys, true);
  const Extended meridian = cm.is_none() ? 0 : Meridian(cm);
  const gk::AngleForm form = dd ? gk::AngleForm::DecimalDegrees : gk::AngleForm::Dms;
  const auto n = static_cast<py::ssize_t>(py::len(a));
  if (static_cast<py::ssize_t>(py::len(b)) != n) throw py::value_error("the two sequences differ in length");
  std::vector<double> first(n), second(n);
  // Every element is read before the GIL is released, since taking an item and casting it run
  // Python code. An element that is no number raises here, before a point is converted, even with
  // errors='none'.
  for (py::ssize_t i = 0; i < n; ++i) {
    first[i] = a[i].cast<double>();
    second[i] = b[i].cast<double>();
  }
  // Holds the outcome of one point until the GIL is back. The texts may be partly filled when a
  // point fails, so they count only if ok is true.
  struct Result {
    bool ok = false;
    std::string one, two, error;
    int zone = 0;
  };
  std::vector<Result> results(n);
  {
    py::gil_scoped_release release;
    gk::InitNumericEnvironment();
    geodesy::Transforms transforms;
    for (py::ssize_t i = 0; i < n; ++i) {
      Result& r = results[i];
      try {
        if (kind == Texts::Forward) {
          geodesy::ForwardResult f;
          // A null pointer asks the library to choose the zone, as in PointForward; the 0 in
          // meridian is then not looked at.
          geodesy::ForwardDegrees(settings, first[i], second[i], cm.is_none() ? nullptr : &meridian,
                                  six, transforms, f);
          gk::AppendX(r.one, f.numbers.X);
          // With keys the result is a local y, so it gets no zone digits, and the zone beside it
          // is 0. Both lines use the same condition, so text and number agree on whether there is
          // a zone.
          gk::AppendZoneY(r.two, f.numbers, f.six_degree_zone && !keys);
          r.zone = f.six_degree_zone && !keys ? f.numbers.Zone : 0;
        } else {
          geodesy::InverseResult v;
          geodesy::InverseMetres(settings, first[i], second[i], !six, meridian, transforms, v);
          gk::AppendLatitude(r.one, v.numbers, form);
          gk::AppendLongitude(r.two, v.numbers, form);
          r.zone = v.numbers.Zone;
        }
        r.ok = true;
      } catch (const gk::Exception& e) {
        r.error = e.message();
        // A failure may leave a conversion at any step, so the numeric environment is set anew
        // before the next point and does not depend on where this one stopped.
        gk::InitNumericEnvironment();
      }
      if (decimal == ",") {
        // The library has written '.', and these texts hold no other point, so a plain replacement
        // does: "6186598.164" becomes "6186598,164". The process-wide separator is left alone, as
        // other threads may be converting.
        for (std::string* t : {&r.one, &r.two}) std::replace(t->begin(), t->end(), '.', ',');
      }
    }
  }
  py::list out;
  for (py::ssize_t i = 0; i < n; ++i) {
    const Result& r = results[i];
    if (!r.ok) {
      // The points were all converted before, and this loop goes through them in order, so the
      // error names the lowest failing index. The index counts from 0, like that of the array
      // functions.
      if (raise) throw Error("point " + std::to_string(i) + ": " + r.error);
      out.append(py::none());
    } else if (kind == Texts::Forward) {
      out.append(py::make_tuple(r.one, r.two, r.zone));
    } else {
      out.append(py::make_tuple(r.one, r.two));
    }
  }
  return out;
}

// The sheets of a scale that meet a region (decimal degrees of SK-42), as
// gkconv sheet --region --scale names them.
std::vector<std::string> RegionSheets(double lat1, double lon1, double lat2, double lon2,
                                      int scale, std::size_t limit) {
  if (std::find(std::begin(geodesy::kSheetScales), std::end(geodesy::kSheetScales), scale) ==
      std::end(geodesy::kSheetScales))
    throw py::value_error("scale is one of 1000000, 500000, ..., 2000, not " +
                          std::to_string(scale));
  // Refuses NaN and infinities, which the conversion to long long below could not hold: that cast
  // is undefined for them.
  for (const double v : {lat1, lon1, lat2, lon2})
    if (!std::isfinite(v)) throw py::value_error("the region's corners are numbers of degrees");
  gk::InitNumericEnvironment();
  try {
    // The library takes the region as whole numbers of half-seconds, 7200 to a degree, with
    // longitudes counted from 180 degrees west: 55.5 gives 399600 and 37.5 gives 217.5 * 7200 =
    // 1566000. The corners may come in any order, so min and max sort them. The low sides are
    // rounded down and the high sides up, so the region can grow by a fraction of a unit but not
    // lose an edge.
    return geodesy::SheetsInRegion(
        static_cast<long long>(std::floor(std::min(lat1, lat2) * 7200)),
        static_cast<long long>(std::floor((std::min(lon1, lon2) + 180) * 7200)),
        static_cast<long long>(std::ceil(std::max(lat1, lat2) * 7200)),
        static_cast<long long>(std::ceil((std::max(lon1, lon2) + 180) * 7200)), scale, limit);
  } catch (const gk::Exception& e) {
    throw Error(e.message());
  }
}

// The kilometre grid of a zone over a region, as gkconv grid draws it.
py::list Grid(double lat1, double lon1, double lat2, double lon2, double step,
              const py::object& cm, int zone_type, const std::string& clip) {
  geodesy::GridRequest r;
  r.lat1 = lat1;
  r.lon1 = lon1;
  r.lat2 = lat2;
  r.lon2 = lon2;
  // Written as a negation so that NaN is refused as well. The second test stops a fraction such as
  // 1.5, and the third an infinity, which equals its own floor.
  if (!(step >= 1) || step != std::floor(step) || step > 1000)
    throw py::value_error("step is a whole number of kilometres from 1 to 1000");
  // Python gives kilometres and the request takes metres: a step of 4 becomes 4000.
  r.step = step * 1000;
  r.six = SixDegree(zone_type);
  if (!r.six && cm.is_none()) throw py::value_error("a 3-degree zone needs its cm");
  r.has_cm = !cm.is_none();
  // The request's own has_cm flag says whether this field counts, so it is left as made when no
  // meridian was given.
  if (r.has_cm) r.central_meridian = Meridian(cm);
  const std::string c = Lower(clip);
  if (c != "box" && c != "plane") throw py::value_error("clip is 'box' or 'plane', not '" + clip + "'");
  r.clip_plane = c == "plane";
  gk::InitNumericEnvironment();
  geodesy::Transforms transforms;
  std::vector<geodesy::GridLine> lines;
  try {
    lines = geodesy::KilometreGrid(geodesy::Settings{}, r, transforms);
  } catch (const gk::Exception& e) {
    throw Error(e.message());
  }
  py::list out;
  for (const geodesy::GridLine& g : lines) {
    py::dict line;
    line["axis"] = std::string(1, g.axis);
    line["value"] = static_cast<double>(g.value);
    line["km"] = g.km;
    line["label"] = g.label;
    line["central_meridian"] = static_cast<double>(g.central_meridian);
    py::list points;
    for (const geodesy::RingPoint& p : g.points) points.append(py::make_tuple(p.lat, p.lon));
    line["points"] = points;
    out.append(line);
  }
  return out;
}

// ---- Local systems --------------------------------------------------------------

KeysObject KeysFromText(const std::string& text, const std::string& path = "") {
  // The one way into keys from text: the parse binding, MakeKeys and ReadKeysFile come through
  // here, so they accept the same syntax and report errors alike.
  try {
    return {std::make_shared<geodesy::Keys>(geodesy::ReadKeys(text, path))};
  } catch (const geodesy::KeysError& e) {
    throw Error((e.line() ? "line " + std::to_string(e.line()) + ": " : std::string()) +
                e.message());
  }
}

KeysObject ReadKeysFile(const std::string& path) {
  // At most 1 MiB, as gkconv reads one: not a device without end.
  constexpr std::size_t kMost = std::size_t(1) << 20;
  // Opened by Python's own open, so a missing file or one that may not be read raises the OSError
  // that Python users expect, not a gkcoord.Error.
  const py::object file = py::module_::import("builtins").attr("open")(path, "rb");
  py::bytes data;
  try {
    // Asks for one byte more than the limit, which tells a file of exactly 1048576 bytes, which is
    // accepted, from a longer one without reading the rest.
    data = file.attr("read")(kMost + 1);
  } catch (...) {
    // Closes the file at once when reading fails and then passes on the same exception; it does
    // not wait for Python to collect the object.
    file.attr("close")();
    throw;
  }
  file.attr("close")();
  if (py::len(data) > kMost) throw Error("'" + path + "' is larger than 1 MiB: no keys file");
  py::object text;
  try {
    // UTF-8 must be tried first, because its strict decoder rejects most text in the other
    // encoding. Windows-1251 has a character for nearly every byte, so tried first it would accept
    // a UTF-8 file and give wrong letters.
    text = data.attr("decode")("utf-8");
  } catch (const py::error_already_set&) {
    text = data.attr("decode")("cp1251");
  }
  try {
    return KeysFromText(text.cast<std::string>(), path);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
}

// Writes a number with 17 digits, enough to read the same double back. A text is left as it is, so
// a rotation of "-0 10 30.25" keeps the sign that its zero degrees could not carry as an integer.
std::string Text(const py::object& v) {
  if (py::isinstance<py::str>(v)) return v.cast<std::string>();
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v.cast<double>());
  return text;
}

KeysObject MakeKeys(const py::object& cm, double x0, double y0, double x0_local,
                    double y0_local, const py::object& rotation, double scale,
                    const std::string& name) {
  // Builds the text of a keys file and has it parsed, so keys made from numbers go through the
  // same checks as keys from a file. The doubles are wrapped in py::float_ because Text takes
  // Python objects; cm and rotation are objects already and may be texts.
  std::string text = "cm = " + Text(cm) + "\nx0 = " + Text(py::float_(x0)) +
                     "\ny0 = " + Text(py::float_(y0)) + "\nx0_local = " +
                     Text(py::float_(x0_local)) + "\ny0_local = " + Text(py::float_(y0_local)) +
                     "\nrotation = " + Text(rotation) + "\nscale = " + Text(py::float_(scale)) +
                     "\n";
  if (!name.empty()) text = "name = " + name + "\n" + text;
  return KeysFromText(text);
}

// The keys' map on scalars or arrays.
py::object KeysMap(const KeysObject& k, const py::object& a, const py::object& b, bool to_local) {
  const geodesy::Keys& keys = *k.keys;
  // Has the same parameters as the point converters, so Run can call it, but no Group, so arrays
  // go point by point. The unnamed parameters are unused, and the zone keeps the 0 that the caller
  // gave it. The reference to the keys holds because k outlives the call to Run.
  auto convert = [&keys, to_local](Extended p, Extended q, geodesy::Transforms&, Extended& r1,
                                   Extended& r2, int&, std::string*) -> std::string {
    try {
      if (to_local)
        keys.ToLocal(p, q, r1, r2);
      else
        keys.FromLocal(p, q, r1, r2);
    } catch (const gk::Exception& e) {
      return e.message();
    }
    return {};
  };
  static const char* const kNames[2] = {"X", "Y"};
  // Runs on one thread, and the first failing point raises; false leaves the zone out, so the
  // result is a pair.
  return Run(a, b, convert, 1, "raise", false, kNames);
}

py::dict FitKeys(const std::vector<double>& X, const std::vector<double>& Y,
                 const std::vector<double>& x, const std::vector<double>& y,
                 const std::string& model, const py::object& cm, double tolerance,
                 bool drop_outliers, const std::vector<std::string>& ids) {
  const std::size_t n = X.size();
  // An empty ids means that none were given and is allowed with any number of points; otherwise
  // there must be one for each point. The check comes before the loop below, which indexes all the
  // lists by the same i.
  if (Y.size() != n || x.size() != n || y.size() != n || (!ids.empty() && ids.size() != n))
    throw py::value_error("X, Y, x, y (and ids) must have the same length");
  geodesy::FitModel m;
  if (Lower(model) == "similarity")
    m = geodesy::FitModel::Similarity;
  else if (Lower(model) == "affine")
    m = geodesy::FitModel::Affine;
  else
    throw py::value_error("model is 'similarity' or 'affine', not '" + model + "'");
  std::vector<geodesy::CommonPoint> points;
  for (std::size_t i = 0; i < n; ++i)
    points.push_back({ids.empty() ? std::to_string(i + 1) : ids[i], X[i], Y[i], x[i], y[i]});
  geodesy::FitResult fit;
  std::vector<std::size_t> left_out;
  try {
    fit = geodesy::FitWithOutliers(points, m, tolerance, drop_outliers, left_out);
  } catch (const gk::Exception& e) {
    throw Error(e.message());
  }
  // A fit can be computed and still be unfit for keys. A text from FitProblem is the reason, and
  // it is raised instead of returning doubtful keys in the dict.
  if (const std::string problem = geodesy::FitProblem(fit, tolerance); !problem.empty())
    throw Error("no keys: " + problem);
  std::vector<std::string> dropped;
  // left_out holds indexes into points, which still has its order, so they can be turned into
  // names directly.
  for (const std::size_t i : left_out) dropped.push_back(points[i].id);
  // A copy that can still be changed: the meridian is set on it below, and only then does it go
  // into a KeysObject, where it is const.
  auto keys = std::make_shared<geodesy::Keys>(fit.keys);
  if (!cm.is_none()) {
    // The fit works on plane coordinates and does not depend on the meridian, which is only
    // recorded. The value and its text are set together so that they do not contradict each other.
    keys->central_meridian = Meridian(cm);
    keys->central_meridian_text = Text(cm);
  }
  py::list residuals;
  // Goes through all the points, those left out of the fit included, in the order of the input;
  // the used flag tells which ones the keys rest on.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = fit.residuals[i];
    py::dict d;
    d["id"] = points[i].id;
    d["dx"] = static_cast<double>(r.dx);
    d["dy"] = static_cast<double>(r.dy);
    d["d"] = static_cast<double>(r.d);
    d["outlier"] = r.outlier;
    d["used"] = r.used;
    residuals.append(d);
  }
  py::dict out;
  out["keys"] = KeysObject{keys};
  out["residuals"] = residuals;
  out["rms"] = static_cast<double>(fit.rms);
  out["dropped"] = dropped;
  return out;
}

}  // namespace

PYBIND11_MODULE(gkcoord, m) {
  m.doc() = R"(Gauss-Krueger coordinates on the Krasovsky ellipsoid (SK-42), by the classic
closed series formulas in 80-bit extended precision: digit for digit what the
gkcoord windows and gkconv write.

Angles are decimal degrees, plane coordinates metres: X northing, Y easting,
in a 6-degree zone with the zone number in front of Y (7400540.144 is zone 7,
400540.144 with its 500000 m false easting), in a 3-degree zone plain about
its central meridian. Coordinates are anything numpy.asarray takes (numbers,
lists, tuples, arrays), broadcast against each other; scalars give floats,
arrays give arrays of their shape (float64, or numpy.longdouble, the 80-bit
type of this machine, for longdouble input). Every option after the
coordinates is a keyword; names ("WGS84", "Rigorous") are read in any case.

    >>> import gkcoord
    >>> gkcoord.forward(55.7915, 37.4125)
    (6186598.164..., 7400421.914..., 7)
    >>> gkcoord.sheet_name(55.7558, 37.6173, 100000)
    'N-37-4'

A point that does not convert raises gkcoord.Error (a ValueError) with
gkconv's message.)";

  // Makes ValueError the base, so Python code that catches ValueError gets failed points and wrong
  // options alike, while gkcoord.Error alone picks out the former.
  py::register_exception<Error>(m, "Error", PyExc_ValueError);
  m.attr("__version__") = GK_VERSION;
  // Set once at import for the whole process. Functions that take decimal pass it along as an
  // argument or replace the character afterwards, and do not change this setting, which
  // conversions on other threads would see.
  gk::SetDecimalSeparator('.');

  m.def(
      "forward_lines",
      [](const std::string& lat_d, const std::string& lat_m, const std::string& lat_s,
         const std::string& lon_d, const std::string& lon_m, const std::string& lon_s,
         const std::string& cm, const py::object& zone_type, int counter,
         const std::string& decimal) {
        // The zone type and the separator are read before the release, as both may raise a Python
        // error and the first looks into a Python object. The call itself needs only strings.
        const std::string zone = ZoneTypeText(zone_type);
        const char d = DecimalOf(decimal);
        py::gil_scoped_release release;
        return ForwardLines(lat_d, lat_m, lat_s, lon_d, lon_m, lon_s, cm, zone, counter, d);
      },
      py::arg("lat_d"), py::arg("lat_m"), py::arg("lat_s"), py::arg("lon_d"), py::arg("lon_m"),
      py::arg("lon_s"), py::arg("cm"), py::arg("zone_type"), py::kw_only(), py::arg("counter") = 1,
      py::arg("decimal") = ".",
      R"(The forward window's result lines for these field texts, character for
character.

Parameters
----------
lat_d, lat_m, lat_s, lon_d, lon_m, lon_s : str
    The window's fields as typed: degrees, minutes and seconds of the
    latitude and of the longitude (east positive).
cm : str
    The central meridian field, degrees.
zone_type : int or str
    6 or 3 (or the window's field text: another text gives no result line).
counter : int, keyword-only
    The window's count of computations: 1 puts the two header lines first.
decimal : str, keyword-only
    The decimal separator of the texts and of the lines ("." or ",", as the
    window's system settings have it).

Returns
-------
list of str
    The header lines (counter 1), then the result line.

Raises
------
gkcoord.Error
    A field that is no number, with the window's message.

Examples
--------
>>> gkcoord.forward_lines("51", "38", "43,9023", "24", "02", "13,1360", "21", 6,
...                       counter=2, decimal=",")
['51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207'])");

  m.def(
      "inverse_lines",
      [](const std::string& x, const std::string& y, int zone_type, const std::string& cm,
         int counter, const std::string& decimal, const py::object& zone3) {
        // Settles the two ways of naming the zone while the GIL is held, since zone3 is a Python
        // object. Only the resulting bool goes into the part without the GIL.
        const bool three = InverseLinesThree(zone_type, zone3);
        const char d = DecimalOf(decimal);
        py::gil_scoped_release release;
        return InverseLines(x, y, three, cm, counter, d);
      },
      py::arg("x"), py::arg("y"), py::kw_only(), py::arg("zone_type") = 6, py::arg("cm") = "",
      py::arg("counter") = 1, py::arg("decimal") = ".", py::arg("zone3") = py::none(),
      R"(The inverse window's result lines for these texts.

Parameters
----------
x, y : str
    X and Y as typed, metres: a 6-degree Y with its zone digits in front.
zone_type : {6, 3}, keyword-only
    3: Y is plain about the central meridian cm (the window's 3-degree
    switch).
cm : str, keyword-only
    The central meridian field, degrees; read in a 3-degree zone only.
counter : int, keyword-only
    1 puts the two header lines first.
decimal : str, keyword-only
    The decimal separator of the texts and of the lines.
zone3 : bool, keyword-only
    The older name of zone_type=3.

Returns
-------
list of str
    The header lines (counter 1), then "X & Y & B & L" with B and L in
    degrees, minutes and seconds.

Examples
--------
>>> gkcoord.inverse_lines("5728374,726", "4710198,207", counter=2, decimal=",")
['5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361'])");

  py::class_<KeysObject>(m, "Keys", R"(The keys of a local system.

A local system is a 3-degree zone's plane turned, shifted and scaled:

    x = x0_local + m((X - x0) cos t + (Y - y0) sin t)
    y = y0_local + m(-(X - x0) sin t + (Y - y0) cos t)

Parameters
----------
cm : float or str, keyword-only
    The central meridian of the 3-degree zone the keys start from, degrees
    (or "D M S").
x0, y0 : float, keyword-only
    The origin in that zone, metres.
x0_local, y0_local : float, keyword-only
    The origin in the local system, metres.
rotation : float or str, keyword-only
    t: degrees, or "D M S" with the sign in front; positive turns the
    local axes clockwise.
scale : float, keyword-only
    m, near 1.
name : str, keyword-only
    The keys' name (one line).

Examples
--------
>>> k = gkcoord.Keys(cm="38 29 0", x0=6170000, y0=30000, x0_local=10000,
...                  y0_local=20000, rotation="-0 10 30.25", scale=1.0000125)
>>> gkcoord.forward(55.7916667, 38.6666667, keys=k)
(25547.6..., 1547.5..., 0))")
      .def(py::init(&MakeKeys), py::kw_only(), py::arg("cm"), py::arg("x0"), py::arg("y0"),
           py::arg("x0_local"), py::arg("y0_local"), py::arg("rotation") = 0.0,
           py::arg("scale") = 1.0, py::arg("name") = "")
      .def_static("read", &ReadKeysFile, py::arg("path"),
                  "Reads a keys file (UTF-8 or Windows-1251, at most 1 MiB), as gkconv "
                  "--keys does.\n\n"
                  "    >>> k = gkcoord.Keys.read('examples/msk50.keys')")
      .def_static(
          "parse", [](const std::string& text) { return KeysFromText(text); }, py::arg("text"),
          "Reads the text of a keys file.")
      .def(
          "to_local",
          [](const KeysObject& k, const py::object& X, const py::object& Y) {
            return KeysMap(k, X, Y, true);
          },
          py::arg("X"), py::arg("Y"),
          "SK-42 X, Y in metres (plain Y about the keys' meridian) to local x, y in "
          "metres: scalars or arrays.")
      .def(
          "from_local",
          [](const KeysObject& k, const py::object& x, const py::object& y) {
            return KeysMap(k, x, y, false);
          },
          py::arg("x"), py::arg("y"), "The exact inverse of to_local.")
      .def_property_readonly("name", [](const KeysObject& k) { return k.keys->name; })
      .def_property_readonly(
          "cm", [](const KeysObject& k) { return static_cast<double>(k.keys->central_meridian); },
          "The central meridian, degrees.")
      .def_property_readonly(
          "text", [](const KeysObject& k) { return geodesy::KeysText(*k.keys); },
          "The keys as a keys file, which Keys.read and gkconv --keys take.")
      .def("__repr__", [](const KeysObject& k) { return "<gkcoord.Keys " + k.keys->name + ">"; });

  // A None for keys arrives as a null pointer, which the functions take to mean no local system.
  // Everything after the coordinates is keyword-only, so options can be added without disturbing
  // existing calls.
  m.def("forward", &Forward, py::arg("lat"), py::arg("lon"), py::kw_only(),
        py::arg("cm") = py::none(), py::arg("zone_type") = 6, py::arg("method") = "classic",
        py::arg("datum") = "sk42", py::arg("keys") = nullptr, py::arg("range_checks") = true,
        py::arg("errors") = "raise", py::arg("threads") = 1,
        R"(Latitude and longitude to Gauss-Krueger X, Y and the zone.

Parameters
----------
lat, lon : float or array_like
    Latitude (-90 to 90) and longitude (east positive, -180 to 360) in
    decimal degrees of `datum`; broadcast against each other.
cm : float or str, optional, keyword-only
    The central meridian, degrees (or "D M S"); None takes the zone that
    holds the point.
zone_type : {6, 3}, keyword-only
    A 6-degree zone (Y with the zone digits and 500000 m) or a 3-degree one
    (Y plain about cm).
method : {"classic", "rigorous"}, keyword-only
    The closed series, digit for digit, or transverse Mercator
    (GeographicLib).
datum : {"sk42", "wgs84", "sk95", "gsk2011", "pz90.11"}, keyword-only
    The datum of lat and lon; X and Y are SK-42's in every case.
keys : gkcoord.Keys, optional, keyword-only
    Local x, y instead of X, Y (no cm or zone_type then).
range_checks : bool, keyword-only
    False converts as the windows do, without gkconv's checks.
errors : {"raise", "nan"}, keyword-only
    A point that fails raises gkcoord.Error, or gives NaN.
threads : int, keyword-only
    Threads over arrays (the GIL is released).

Returns
-------
x, y : float or ndarray
    X and Y, metres.
zone : int or ndarray of int32
    The 6-degree zone number; 0 in a 3-degree zone and with keys.

Examples
--------
>>> gkcoord.forward(51.645528417, 24.036982222, cm=21)
(5728374.72..., 4710198.20..., 4)
>>> import numpy as np
>>> x, y, zone = gkcoord.forward(np.array([55.7, 95.0]), 37.6, errors="nan")
>>> int(np.isnan(x).sum())
1)");

  m.def("inverse", &Inverse, py::arg("x"), py::arg("y"), py::kw_only(), py::arg("cm") = py::none(),
        py::arg("zone_type") = 6, py::arg("method") = "classic", py::arg("datum") = "sk42",
        py::arg("keys") = nullptr, py::arg("range_checks") = true, py::arg("errors") = "raise",
        py::arg("threads") = 1,
        R"(Gauss-Krueger X, Y to latitude and longitude.

Parameters
----------
x, y : float or array_like
    X (northing) and Y (easting) in metres: a 6-degree Y with its zone
    digits in front, or with zone_type=3 plain about cm.
cm : float or str, optional, keyword-only
    The central meridian of a 3-degree zone, degrees (or "D M S").
zone_type, method, datum, keys, range_checks, errors, threads
    As for forward; datum is the datum of the result.

Returns
-------
lat, lon : float or ndarray
    Decimal degrees of `datum`.

Examples
--------
>>> gkcoord.inverse(5728374.726, 4710198.207)
(51.6455284..., 24.0369822...))");

  m.def("sheet", &Sheet, py::arg("lat"), py::arg("lon"), py::kw_only(),
        py::arg("scale") = py::none(), py::arg("datum") = "sk42",
        R"(The map sheets that hold a point.

Parameters
----------
lat, lon : float or str
    Decimal degrees, or "D M S" texts.
scale : int, optional, keyword-only
    One scale (1000000, 500000, ..., 2000); None: every scale.
datum : str, keyword-only
    The datum of lat and lon.

Returns
-------
dict of int to str
    Each scale's sheet name (the one scale's alone with scale=).

Examples
--------
>>> gkcoord.sheet("55 45 20.87", "37 37 3.31")[100000]
'N-37-4')");

  m.def("sheet_name", &SheetName, py::arg("lat"), py::arg("lon"), py::arg("scale"), py::kw_only(),
        py::arg("datum") = "sk42",
        R"(The name of the sheet of one scale that holds a point.

Parameters
----------
lat, lon : float or str
    Decimal degrees, or "D M S" texts.
scale : int
    1000000, 500000, 200000, 100000, 50000, 25000, 10000, 5000 or 2000.
datum : str, keyword-only
    The datum of lat and lon.

Returns
-------
str

Examples
--------
>>> gkcoord.sheet_name("55 45 20.87", "37 37 3.31", 100000)
'N-37-4')");

  m.def("frame", &Frame, py::arg("name"),
        R"(A sheet's frame.

Parameters
----------
name : str
    A sheet name ("N-37-4").

Returns
-------
dict
    scale, zone, central_meridian (degrees) and corners: NW, NE, SE, SW,
    each with lat and lon texts, X and Y in metres as numbers (x, y) and as
    gkconv sheet prints them (x_text, y_text).

Examples
--------
>>> gkcoord.frame("N-37-4")["corners"]["NW"]["lat"]
'56 0 0')");

  m.def(
      "forward_texts",
      [](const py::sequence& lat, const py::sequence& lon, const py::object& cm, int zone_type,
         const std::string& decimal, const std::string& errors, const KeysObject* keys) {
        return PointTexts(Texts::Forward, lat, lon, cm, zone_type, decimal, errors, keys);
      },
      py::arg("lat"), py::arg("lon"), py::kw_only(), py::arg("cm") = py::none(),
      py::arg("zone_type") = 6, py::arg("decimal") = ".", py::arg("errors") = "raise",
      py::arg("keys") = nullptr,
      R"(Latitudes and longitudes to X and Y as gkconv's tables and layers write them.

Parameters
----------
lat, lon : sequence of float
    Decimal degrees of SK-42.
cm, zone_type, keys : keyword-only
    As for forward.
decimal : {".", ","}, keyword-only
    The decimal separator of the texts.
errors : {"raise", "none"}, keyword-only
    A point that fails raises, or is None.

Returns
-------
list of (str, str, int)
    X, Y (with the zone digits in front after a blank in a 6-degree zone)
    and the zone (0 in a 3-degree zone); local x and y with keys.

Examples
--------
>>> gkcoord.forward_texts([55.7915], [37.4125], decimal=",")
[('6186598,164', '7 400421,915', 7)])");

  m.def(
      "inverse_texts",
      [](const py::sequence& x, const py::sequence& y, const py::object& cm, int zone_type,
         const std::string& decimal, const std::string& errors, bool dd) {
        // The null pointer stands for keys, which this function does not offer; dd comes after it
        // and has to be passed by position.
        return PointTexts(Texts::Inverse, x, y, cm, zone_type, decimal, errors, nullptr, dd);
      },
      py::arg("x"), py::arg("y"), py::kw_only(), py::arg("cm") = py::none(),
      py::arg("zone_type") = 6, py::arg("decimal") = ".", py::arg("errors") = "raise",
      py::arg("dd") = false,
      R"(X and Y to latitude and longitude texts as gkconv writes them.

Parameters
----------
x, y : sequence of float
    Metres; a 6-degree Y with its zone digits, or with zone_type=3 plain
    about cm.
cm, zone_type : keyword-only
    As for inverse.
decimal, errors : keyword-only
    As for forward_texts.
dd : bool, keyword-only
    Decimal degrees (as gkconv --dd) instead of degrees, minutes, seconds.

Returns
-------
list of (str, str)
    Latitude and longitude texts.

Examples
--------
>>> gkcoord.inverse_texts([6186634.674], [7400423.090])
[('55 47 30.5809', '37 24 45.0194')])");

  // The types listed in py::init must match the constructor's parameters in order, and the py::arg
  // names follow the same order: a new option has to be added in all three places.
  py::class_<Converter>(m, "Converter",
                        R"(The settings of forward and inverse, read once, for many calls.

As pyproj's Transformer: its forward(lat, lon) and inverse(x, y) give what
the module's functions give with the same options, bit for bit, and its
forward_lines and inverse_lines the windows' lines of its zone.

Parameters
----------
cm, zone_type, method, datum, keys, range_checks, errors, threads : keyword-only
    As for gkcoord.forward.

Examples
--------
>>> c = gkcoord.Converter(cm=39, zone_type=3)
>>> c.forward(55.7915, 37.4125)
(6186598.16..., -99578.08..., 0))")
      .def(py::init<const py::object&, int, const std::string&, const std::string&,
                    const KeysObject*, bool, const std::string&, int>(),
           py::kw_only(), py::arg("cm") = py::none(), py::arg("zone_type") = 6,
           py::arg("method") = "classic", py::arg("datum") = "sk42", py::arg("keys") = nullptr,
           py::arg("range_checks") = true, py::arg("errors") = "raise", py::arg("threads") = 1)
      .def("forward", &Converter::Forward, py::arg("lat"), py::arg("lon"),
           "Latitudes and longitudes (degrees) to (x, y, zone), as gkcoord.forward.")
      .def("inverse", &Converter::Inverse, py::arg("x"), py::arg("y"),
           "X and Y (metres) to (lat, lon), as gkcoord.inverse.")
      .def("forward_lines", &Converter::ForwardLinesOf, py::arg("lat_d"), py::arg("lat_m"),
           py::arg("lat_s"), py::arg("lon_d"), py::arg("lon_m"), py::arg("lon_s"), py::kw_only(),
           py::arg("counter") = 1, py::arg("decimal") = ".",
           "gkcoord.forward_lines with this converter's cm and zone_type (method "
           "'classic', datum 'sk42', no keys; the windows have no range checks).")
      .def("inverse_lines", &Converter::InverseLinesOf, py::arg("x"), py::arg("y"), py::kw_only(),
           py::arg("counter") = 1, py::arg("decimal") = ".",
           "gkcoord.inverse_lines with this converter's zone_type and cm.")
      .def("__repr__", &Converter::Description);

  m.def("region_sheets", &RegionSheets, py::arg("lat1"), py::arg("lon1"), py::arg("lat2"),
        py::arg("lon2"), py::kw_only(), py::arg("scale"), py::arg("limit") = 100000,
        R"(The sheets of one scale that meet a region, as gkconv sheet --region names them.

Parameters
----------
lat1, lon1, lat2, lon2 : float
    Two corners, decimal degrees of SK-42, in any order.
scale : int, keyword-only
    1000000, 500000, ..., 2000.
limit : int, keyword-only
    More sheets than this raise gkcoord.Error.

Returns
-------
list of str
    Row by row from the north-west (north of 60 degrees the sheets
    published side by side, P-47,48).

Examples
--------
>>> gkcoord.region_sheets(55.6, 37.4, 55.9, 37.8, scale=100000)
['N-37-3', 'N-37-4', 'N-37-15', 'N-37-16'])");

  m.def("grid", &Grid, py::arg("lat1"), py::arg("lon1"), py::arg("lat2"), py::arg("lon2"),
        py::kw_only(), py::arg("step") = 1, py::arg("cm") = py::none(), py::arg("zone_type") = 6,
        py::arg("clip") = "box",
        R"(The kilometre grid of a zone over a region, as gkconv grid draws it.

Parameters
----------
lat1, lon1, lat2, lon2 : float
    Two corners, decimal degrees of SK-42.
step : int, keyword-only
    Kilometres between lines, 1 to 1000.
cm, zone_type : keyword-only
    The zone (cm None: the 6-degree zone of the region's centre).
clip : {"box", "plane"}, keyword-only
    The lines end at the region's edges, or fill the zone's plane
    rectangle around it.

Returns
-------
list of dict
    One a line: axis ("X": constant X, "Y": constant Y), value (metres; a
    6-degree Y with its zone digits), km, label (the last two digits of km),
    central_meridian (degrees) and points, (lat, lon) tuples along it.)");

  // The empty default of ids is what FitKeys takes for "no names given", so the points are then
  // numbered from 1.
  m.def("fit", &FitKeys, py::arg("X"), py::arg("Y"), py::arg("x"), py::arg("y"), py::kw_only(),
        py::arg("model") = "similarity", py::arg("cm") = py::none(), py::arg("tolerance") = 0.0,
        py::arg("drop_outliers") = false, py::arg("ids") = std::vector<std::string>{},
        R"(Keys fitted by least squares to points known in both systems.

Parameters
----------
X, Y : sequence of float
    SK-42 X, Y in the 3-degree zone about cm, metres.
x, y : sequence of float
    The same points' local x, y, metres.
model : {"similarity", "affine"}, keyword-only
    4 parameters or 6.
cm : float or str, optional, keyword-only
    The central meridian the keys record, degrees.
tolerance : float, keyword-only
    The outlier limit, metres (0: three times the RMS of the others).
drop_outliers : bool, keyword-only
    Leave outliers out one at a time and fit again.
ids : sequence of str, keyword-only
    The points' names.

Returns
-------
dict
    keys (gkcoord.Keys), residuals (one dict a point: id, dx, dy, d in
    metres, outlier, used), rms (metres) and dropped (the ids left out).)");
}
