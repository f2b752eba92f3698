// The catalog (header, groups, channels, conversions, diagnostics) as read-only objects. They
// are owned by the catalog object, which the file keeps even after it is closed.
#include <pybind11/stl.h>

#include "Binding.h"
#include "mesquon/Catalog.h"

namespace mesquon::python {

void BindCatalog(py::module_& m) {
  py::class_<Diagnostic>(m, "Diagnostic")
      .def_readonly("code", &Diagnostic::code)
      .def_readonly("place", &Diagnostic::place)
      .def_readonly("message", &Diagnostic::message)
      .def("__repr__", [](const Diagnostic& d) {
        return "<Diagnostic " + std::to_string(d.code) + (d.place.empty() ? "" : " at " + d.place) + ": " + d.message + ">";
      });

  py::class_<TablePoint>(m, "TablePoint").def_readonly("raw", &TablePoint::raw).def_readonly("physical", &TablePoint::physical);
  py::class_<TextTableEntry>(m, "TextTableEntry").def_readonly("raw", &TextTableEntry::raw).def_readonly("text", &TextTableEntry::text);
  py::class_<TextRangeEntry>(m, "TextRangeEntry")
      .def_readonly("lower", &TextRangeEntry::lower)
      .def_readonly("upper", &TextRangeEntry::upper)
      .def_readonly("text", &TextRangeEntry::text);

  py::class_<Conversion>(m, "Conversion")
      .def_readonly("type", &Conversion::type)
      .def_readonly("present", &Conversion::present)
      .def_readonly("range_valid", &Conversion::rangeValid)
      .def_readonly("minimum", &Conversion::minimum)
      .def_readonly("maximum", &Conversion::maximum)
      .def_readonly("unit", &Conversion::unit)
      .def_readonly("parameters", &Conversion::parameters)
      .def_readonly("formula", &Conversion::formula)
      .def_readonly("table", &Conversion::table)
      .def_readonly("texts", &Conversion::texts)
      .def_readonly("ranges", &Conversion::ranges)
      .def_property_readonly("is_text", &Conversion::IsText);

  py::class_<Channel>(m, "Channel")
      .def_readonly("short_name", &Channel::shortName)
      .def_readonly("long_name", &Channel::longName)
      .def_readonly("display_name", &Channel::displayName)
      .def_readonly("description", &Channel::description)
      .def_readonly("comment", &Channel::comment)
      .def_readonly("channel_type", &Channel::channelType)
      .def_readonly("data_type", &Channel::dataType)
      .def_readonly("big_endian", &Channel::bigEndian)
      .def_readonly("bit_count", &Channel::bitCount)
      .def_readonly("first_bit", &Channel::firstBit)
      .def_readonly("additional_byte_offset", &Channel::additionalByteOffset)
      .def_readonly("sample_rate", &Channel::sampleRate)
      .def_readonly("range_valid", &Channel::rangeValid)
      .def_readonly("minimum", &Channel::minimum)
      .def_readonly("maximum", &Channel::maximum)
      .def_readonly("conversion", &Channel::conversion)
      .def_property_readonly("sample_type", [](const Channel& c) { return std::string(SampleTypeName(c.sampleType)); })
      .def_property_readonly("dtype", [](const Channel& c) { return DTypeOf(c.sampleType); })
      .def_readonly("element_bytes", &Channel::elementBytes)
      .def_readonly("diagnostics", &Channel::diagnostics)
      .def_property_readonly("name", &Channel::Name)
      .def_property_readonly("is_master", &Channel::IsMaster)
      .def_property_readonly("decodable", &Channel::Decodable)
      .def_property_readonly("bit_position", &Channel::BitPosition)
      // MDF 4: the channel type, sync type, data type and flags as stored, and the source.
      .def_readonly("stored_channel_type", &Channel::storedChannelType)
      .def_readonly("sync_type", &Channel::syncType)
      .def_readonly("stored_data_type", &Channel::storedDataType)
      .def_readonly("flags", &Channel::flags)
      .def_readonly("source", &Channel::source)
      .def_readonly("remote_group", &Channel::remoteGroup);

  py::class_<Group>(m, "Group")
      .def_readonly("data_group", &Group::dataGroup)
      .def_readonly("channel_group", &Group::channelGroup)
      .def_readonly("record_id_count", &Group::recordIdCount)
      .def_readonly("record_id", &Group::recordId)
      .def_readonly("record_size", &Group::recordSize)
      .def_readonly("record_count", &Group::recordCount)
      .def_readonly("available_records", &Group::availableRecords)
      .def_readonly("data_offset", &Group::dataOffset)
      .def_readonly("comment", &Group::comment)
      .def_readonly("channels", &Group::channels, py::return_value_policy::reference_internal)
      .def_readonly("master", &Group::master)
      .def_readonly("diagnostics", &Group::diagnostics)
      // MDF 4: the record ID's bytes, the channel-group flags, the invalidation bytes of a
      // record, the acquisition name and source.
      .def_readonly("record_id_bytes", &Group::recordIdBytes)
      .def_readonly("flags", &Group::flags)
      .def_readonly("invalidation_bytes", &Group::invalidationBytes)
      .def_readonly("acquisition_name", &Group::acquisitionName)
      .def_readonly("source", &Group::source);

  py::class_<Catalog, std::shared_ptr<Catalog>>(m, "Catalog")
      .def_readonly("path", &Catalog::path)
      .def_readonly("file_size", &Catalog::fileSize)
      .def_readonly("format_id", &Catalog::formatId)
      .def_readonly("version", &Catalog::version)
      .def_readonly("program_id", &Catalog::programId)
      .def_readonly("date", &Catalog::date)
      .def_readonly("time", &Catalog::time)
      .def_readonly("author", &Catalog::author)
      .def_readonly("organization", &Catalog::organization)
      .def_readonly("project", &Catalog::project)
      .def_readonly("subject", &Catalog::subject)
      .def_readonly("comment", &Catalog::comment)
      .def_readonly("program_data", &Catalog::programData)
      .def_readonly("declared_data_groups", &Catalog::declaredDataGroups)
      .def_readonly("data_groups", &Catalog::dataGroups)
      .def_readonly("groups", &Catalog::groups)
      .def_readonly("diagnostics", &Catalog::diagnostics)
      .def_property_readonly("clean", &Catalog::Clean);
}

}  // namespace mesquon::python
