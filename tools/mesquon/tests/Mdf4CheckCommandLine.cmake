# mesquon check, convert and export on MDF 4 files: every data form of the standard file and of
# a VLSD file reads whole and converts to 3.30 with the same values, and a file whose compressed
# data is broken fails with the group's diagnostic. Run with
# -DTOOL=<mesquon> -DSAMPLES=<mdf4_samples> [-DEMULATOR=<wine script>] -DWORK=<scratch dir>.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/CommandTest.cmake)

# The CSV export of IN.mf4 and of IN.mdf (its conversion) must agree; FLAGS: export's options.
function(same_export form)
  run(0 "" export ${form}.mf4 ${ARGN} --out ${form}-a)
  run(0 "" export ${form}.mdf ${ARGN} --out ${form}-b)
  file(READ ${WORK}/${form}-a/group0.csv a)
  file(READ ${WORK}/${form}-b/group0.csv b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${form}.mdf: group0.csv (${ARGN}) differs from ${form}.mf4's:\n${b}\nexpected\n${a}")
  endif()
  file(REMOVE_RECURSE ${WORK}/${form}-a ${WORK}/${form}-b)
  set(exported "${a}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${EMULATOR} ${SAMPLES} ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mdf4_samples failed: ${rc}")
endif()
foreach(form dt v400 dz dz-transposed hl ld)
  run(0 "^${form}.mf4: 1 group, 7 channels, 10 records: ok\n$" check ${form}.mf4)
endforeach()

# The compressed bytes spoiled: the check fails and says where.
run(1 "broken.mf4: DG 0: status 1543 [^\n]*compressed data" check broken.mf4)

# convert to 3.30 (the default for an MDF 4 file): every data form gives the same values, raw and
# physical; virtual channels become stored ones.
foreach(form dt v400 dz dz-transposed hl ld)
  run(0 "" convert ${form}.mf4 ${form}.mdf)
  run(0 "MDF version +3\\.30.*index +- +uint LE +64" info ${form}.mdf)
  same_export(${form})
  same_export(${form} --physical)
endforeach()

# A file whose channels all take bytes of the record converts to records copied as stored;
# half-precision floats become 32-bit ones. Both with the same values.
foreach(form stored half)
  run(0 "" convert ${form}.mf4 ${form}.mdf)
  same_export(${form})
  same_export(${form} --physical)
endforeach()
run(0 "be +- +float BE +32" info half.mdf)

# A group timed by another group's master (4.2): exported with those times, and converted to a
# 3.x group that holds them in a field of its own.
run(0 "master time \\(group 0's, a remote master\\): 0 \\.\\. 2\\.5" info remote.mf4)
run(0 "" convert remote.mf4 remote.mdf)
run(0 "1\\* +time +- +float LE +64 +8 " info remote.mdf)
run(0 "" export remote.mf4 --out remote-a)
run(0 "" export remote.mdf --out remote-b)
file(READ ${WORK}/remote-a/group1.csv a)
file(READ ${WORK}/remote-b/group1.csv b)
string(REPLACE "\r" "" lines "${a}")
if(NOT lines MATCHES "time,v\n0,10\n0\\.5,11\n" OR NOT a STREQUAL b)
  message(FATAL_ERROR "remote.mf4: group1.csv\n${a}\nand of its conversion\n${b}")
endif()

# Values marked invalid are empty fields in the CSV; convert writes them as they stand and says
# how many.
run(0 "" export invalid.mf4 --out invalid)
file(READ ${WORK}/invalid/group0.csv csv HEX)
# The byte-order mark, then: record,v CR LF 0,1 CR LF 1, CR LF 2,3 CR LF 3, CR LF
if(NOT csv STREQUAL "efbbbf7265636f72642c760d0a302c310d0a312c0d0a322c330d0a332c0d0a")
  message(FATAL_ERROR "invalid.mf4: group0.csv:\n${csv}")
endif()
run(1 "" convert invalid.mf4 invalid.mdf)
if(NOT last_error MATCHES "2 values marked invalid are written as they stand")
  message(FATAL_ERROR "convert invalid.mf4: the invalid values not named:\n${last_error}")
endif()

# Values of variable length, in every form of their signal data: read whole; converted to 3.30
# as texts of the longest value's width, with the same values.
foreach(form vlsd-sd vlsd-dz vlsd-dl vlsd-hl vlsd-group)
  run(0 "^${form}.mf4: 1 group, 2 channels, 10 records: ok\n$" check ${form}.mf4)
  run(0 "value +- +string VLSD +64" info ${form}.mf4)
  run(0 "" convert ${form}.mf4 ${form}.mdf)
  run(0 "value +- +string +2424" info ${form}.mdf)
  same_export(${form})
  if(NOT exported MATCHES "hello")
    message(FATAL_ERROR "${form}.mf4: group0.csv lacks its texts:\n${exported}")
  endif()
endforeach()

# Conversions that 3.x has are written as their 3.x types; each one it lacks is named, the raw
# values written, exit 1.
run(1 "" convert conversions.mf4 conversions.mdf)
foreach(lost "table nearest" "range to value" "text to value" "text to text" "bit-field text")
  if(NOT last_error MATCHES "conversion \\(${lost}\\) not written: 3\\.x has no conversion of this kind; the raw values are written")
    message(FATAL_ERROR "convert conversions.mf4: '${lost}' not named:\n${last_error}")
  endif()
endforeach()
if(NOT last_error MATCHES "conversion \\(value to text\\) not written: its default text has no place in a 3\\.x text table"
   OR NOT last_error MATCHES "conversion \\(range to text\\) not written: entries that apply conversions")
  message(FATAL_ERROR "convert conversions.mf4: the text conversions not named:\n${last_error}")
endif()
foreach(kept "identity" "linear 2\\*X \\+ 1" "rational P1=1" "formula \"X\\*2\\+1\"" "table interpolated 0=0 10=100")
  run(0 "${kept}" info conversions.mdf)
endforeach()
