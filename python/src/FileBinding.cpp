// An open MDF file for Python: the catalog, reads of chosen channels, time ranges and chunk
// streams. Reads run without the GIL, so that threads read several files at once; each file
// has a lock of its own, since one MdfFile serves one thread at a time. The MdfFile lives until
// the file is closed and the last chunk stream over it is gone.
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Binding.h"
#include "mesquon/MdfFile.h"

namespace mesquon::python {

namespace {

struct FileState {
  std::mutex lock;
  std::optional<MdfFile> file;
  std::shared_ptr<Catalog> catalog;
  bool closed = false;
  std::size_t streams = 0;  // chunk streams alive over the file

  MdfFile& Open() {
    if (closed) throw py::value_error("I/O operation on a closed MDF file: " + catalog->path);
    return *file;
  }
  // Called with the lock held.
  void ReleaseIfDone() {
    if (closed && streams == 0) file.reset();
  }
};

RecordRange RangeOf(std::uint64_t first, std::optional<std::uint64_t> count) {
  return {first, count.value_or(UINT64_MAX)};
}

// Invalid flags as a NumPy bool array; None for a column that has none.
py::object Flags(const std::vector<std::uint8_t>& flags) {
  if (flags.empty()) return py::none();
  py::array_t<bool> out(static_cast<py::ssize_t>(flags.size()));
  std::memcpy(out.mutable_data(), flags.data(), flags.size());
  return out;
}

// Texts of MDF 4 files are UTF-8; those of MDF 3 files are in the file's code page.
py::list ToArrays(std::vector<Column>& columns, const Catalog& catalog) {
  const TextEncoding texts = catalog.version >= 400 ? TextEncoding::Utf8 : TextEncoding::CodePage;
  py::list out;
  for (Column& c : columns) out.append(ToArray(std::move(c), texts));
  return out;
}

class PyFile {
 public:
  explicit PyFile(const std::filesystem::path& path) : state_(std::make_shared<FileState>()) {
    py::gil_scoped_release unlocked;
    state_->file.emplace(MdfFile::Open(path));
    state_->catalog = std::make_shared<Catalog>(state_->file->GetCatalog());
  }

  std::shared_ptr<Catalog> GetCatalog() const { return state_->catalog; }

  py::list Read(std::size_t group, const std::vector<std::size_t>& channels, std::uint64_t first,
                std::optional<std::uint64_t> count) {
    std::vector<Column> columns;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard hold(state_->lock);
      columns = state_->Open().Read(group, channels, RangeOf(first, count));
    }
    return ToArrays(columns, *state_->catalog);
  }

  // One flag per record of the range, true where the value is invalid; None when the channel
  // has no invalidation (MDF 3 files, MDF 4 channels without invalidation bits).
  py::object ReadInvalid(std::size_t group, std::size_t channel, std::uint64_t first, std::optional<std::uint64_t> count) {
    std::vector<std::uint8_t> flags;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard hold(state_->lock);
      flags = state_->Open().ReadInvalid(group, channel, RangeOf(first, count));
    }
    return Flags(flags);
  }

  // read, and beside the arrays the flags of read_invalid for each (None where it has none).
  py::tuple ReadWithInvalid(std::size_t group, const std::vector<std::size_t>& channels, std::uint64_t first,
                            std::optional<std::uint64_t> count) {
    std::vector<Column> columns;
    std::vector<std::vector<std::uint8_t>> invalid;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard hold(state_->lock);
      columns = state_->Open().Read(group, channels, RangeOf(first, count), invalid);
    }
    py::list flags;
    for (const auto& f : invalid) flags.append(Flags(f));
    return py::make_tuple(ToArrays(columns, *state_->catalog), flags);
  }

  std::pair<std::uint64_t, std::uint64_t> TimeRange(std::size_t group, double from, double to) {
    py::gil_scoped_release unlocked;
    std::lock_guard hold(state_->lock);
    const RecordRange r = state_->Open().TimeRange(group, from, to);
    return {r.first, r.count};
  }

  std::uint64_t RecordsOf(std::size_t group) {
    py::gil_scoped_release unlocked;
    std::lock_guard hold(state_->lock);
    return state_->Open().RecordsOf(group);
  }

  void Close() {
    py::gil_scoped_release unlocked;
    std::lock_guard hold(state_->lock);
    state_->closed = true;
    state_->ReleaseIfDone();
  }
  bool Closed() const { return state_->closed; }

  std::shared_ptr<FileState> State() const { return state_; }

 private:
  std::shared_ptr<FileState> state_;
};

// Chunks of one or several groups: each step gives (group, first record, [arrays]).
class PyChunks {
 public:
  PyChunks(PyFile& file, std::vector<Selection> selections, std::size_t chunkRecords, std::optional<RecordRange> range)
      : state_(file.State()) {
    py::gil_scoped_release unlocked;
    std::lock_guard hold(state_->lock);
    MdfFile& f = state_->Open();
    if (range) {
      Selection& s = selections.front();
      cursor_.emplace(f.Chunks(s.group, std::move(s.channels), chunkRecords, *range));
    } else {
      cursor_.emplace(f.Chunks(std::move(selections), chunkRecords));
    }
    ++state_->streams;
  }
  ~PyChunks() {
    std::lock_guard hold(state_->lock);
    cursor_.reset();
    --state_->streams;
    state_->ReleaseIfDone();
  }
  PyChunks(const PyChunks&) = delete;
  PyChunks& operator=(const PyChunks&) = delete;

  py::tuple Next() {
    bool more = false;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard hold(state_->lock);
      state_->Open();
      more = !done_ && cursor_->Next(chunk_);
    }
    if (!more) {
      done_ = true;
      throw py::stop_iteration();
    }
    // The arrays take the columns; the cursor makes new ones for the next chunk.
    py::list arrays = ToArrays(chunk_.columns, *state_->catalog);
    chunk_.columns.clear();
    return py::make_tuple(chunk_.group, chunk_.first, arrays);
  }

 private:
  std::shared_ptr<FileState> state_;
  std::optional<ChunkCursor> cursor_;
  Chunk chunk_;
  bool done_ = false;
};

}  // namespace

void BindFile(py::module_& m) {
  py::class_<PyFile>(m, "MdfFile")
      .def(py::init<const std::filesystem::path&>(), py::arg("path"))
      .def_property_readonly("catalog", &PyFile::GetCatalog)
      .def("read", &PyFile::Read, py::arg("group"), py::arg("channels"), py::arg("first") = 0,
           py::arg("count") = py::none(),
           "Raw values of the chosen channels of a group over records [first, first + count), one array each.")
      .def("read_with_invalid", &PyFile::ReadWithInvalid, py::arg("group"), py::arg("channels"), py::arg("first") = 0,
           py::arg("count") = py::none())
      .def("read_invalid", &PyFile::ReadInvalid, py::arg("group"), py::arg("channel"), py::arg("first") = 0,
           py::arg("count") = py::none())
      .def("time_range", &PyFile::TimeRange, py::arg("group"), py::arg("start"), py::arg("stop"),
           "(first, count) of the records whose master value t has start <= t <= stop.")
      .def("records_of", &PyFile::RecordsOf, py::arg("group"))
      .def("close", &PyFile::Close)
      .def_property_readonly("closed", &PyFile::Closed);

  py::class_<PyChunks>(m, "ChunkStream")
      .def(py::init([](PyFile& file, std::size_t group, std::vector<std::size_t> channels, std::size_t chunkRecords,
                       std::uint64_t first, std::optional<std::uint64_t> count) {
             return std::make_unique<PyChunks>(file, std::vector<Selection>{{group, std::move(channels)}}, chunkRecords,
                                               RangeOf(first, count));
           }),
           py::arg("file"), py::arg("group"), py::arg("channels"), py::arg("records"), py::arg("first") = 0,
           py::arg("count") = py::none())
      .def(py::init([](PyFile& file, const std::vector<std::pair<std::size_t, std::vector<std::size_t>>>& selections,
                       std::size_t chunkRecords) {
             std::vector<Selection> chosen;
             for (const auto& [group, channels] : selections) chosen.push_back({group, channels});
             return std::make_unique<PyChunks>(file, std::move(chosen), chunkRecords, std::nullopt);
           }),
           py::arg("file"), py::arg("selections"), py::arg("records"))
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &PyChunks::Next);
}

}  // namespace mesquon::python
