// Columns of samples as NumPy arrays. Numeric columns are handed over without a copy: the
// array's base is a capsule that owns the column.
#include <cstring>
#include <memory>
#include <utility>

#include "Binding.h"
#include "qxfw/CodePage.h"
#include "qxfw/WString.h"

namespace mesquon::python {

py::object DTypeOf(SampleType type) {
  switch (type) {
    case SampleType::U8: return py::dtype::of<std::uint8_t>();
    case SampleType::U16: return py::dtype::of<std::uint16_t>();
    case SampleType::U32: return py::dtype::of<std::uint32_t>();
    case SampleType::U64: return py::dtype::of<std::uint64_t>();
    case SampleType::I8: return py::dtype::of<std::int8_t>();
    case SampleType::I16: return py::dtype::of<std::int16_t>();
    case SampleType::I32: return py::dtype::of<std::int32_t>();
    case SampleType::I64: return py::dtype::of<std::int64_t>();
    case SampleType::F32: return py::dtype::of<float>();
    case SampleType::F64: return py::dtype::of<double>();
    default: return py::none();
  }
}

py::str LenientStr(std::string_view utf8) {
  PyObject* s = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::str DecodeText(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return py::str(text.data(), text.size());
  return LenientStr(qxfw::ToUtf8(qxfw::AnsiToWide(text)));
}

namespace {

// An object array of n elements, each made by make(i).
template <class Make>
py::array ObjectArray(std::size_t n, Make make) {
  py::array out = py::module_::import("numpy").attr("empty")(n, "object");
  auto** items = static_cast<PyObject**>(out.mutable_data());
  for (std::size_t i = 0; i < n; ++i) {
    py::object item = make(i);
    Py_XSETREF(items[i], item.release().ptr());
  }
  return out;
}

}  // namespace

py::array ToArray(Column&& column, TextEncoding texts) {
  const std::size_t n = column.Size();
  switch (column.Type()) {
    case SampleType::Bytes:
      return ObjectArray(n, [&](std::size_t i) {
        const auto b = column.BytesAt(i);
        return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
      });
    case SampleType::String:
      if (texts == TextEncoding::Utf8)
        return ObjectArray(n, [&](std::size_t i) { return LenientStr(column.TextAt(i)); });
      return ObjectArray(n, [&](std::size_t i) { return DecodeText(column.TextAt(i)); });
    case SampleType::None: throw std::logic_error("a column without a sample type");
    default: break;
  }
  py::dtype dtype = DTypeOf(column.Type());
  auto owned = std::make_unique<Column>(std::move(column));
  const void* data = owned->Data();
  py::capsule base(owned.get(), [](void* p) { delete static_cast<Column*>(p); });
  owned.release();
  // An empty column may have no storage; NumPy still wants a valid pointer.
  static const std::uint64_t kNoValues = 0;
  return py::array(dtype, std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)}, std::vector<py::ssize_t>{}, n ? data : &kNoValues, base);
}

}  // namespace mesquon::python
