// Pieces shared by the parts of the extension module: the registration function of each part,
// and the conversion of columns of samples into NumPy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "mesquon/Samples.h"

namespace mesquon::python {

namespace py = pybind11;

void BindErrors(py::module_& m);
void BindConstants(py::module_& m);
void BindCatalog(py::module_& m);
void BindFile(py::module_& m);
void BindConverter(py::module_& m);
void BindWriter(py::module_& m);
void BindTexts(py::module_& m);

// The NumPy dtype of a numeric sample type; None for byte arrays and texts.
py::object DTypeOf(SampleType type);

// A column as a NumPy array: numeric values in an array that owns the column's storage (no
// copy); byte arrays as an object array of bytes, texts as an object array of str (decoded
// from the calling thread's code page). Needs the GIL.
// How the texts of a column are encoded: MDF 3 files in their code page, MDF 4 files in UTF-8.
enum class TextEncoding { CodePage, Utf8 };
py::array ToArray(Column&& column, TextEncoding texts);

// A text of the file's code page as str.
py::str DecodeText(std::string_view text);
// UTF-8 as str; what is not valid UTF-8 becomes U+FFFD (for messages and paths).
py::str LenientStr(std::string_view utf8);

}  // namespace mesquon::python
