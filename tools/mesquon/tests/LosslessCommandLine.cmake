# What info, export and convert make of values that are easy to lose: 64-bit integers at their
# limits, byte arrays, texts, a 2.14 version, long names, a master with its own name, a group
# without a master. Each table row is a case: the command, its exit status and what it must
# print or write.
# Run with -DTOOL=<mesquon> -DFIXTURES=<mesquon_fixtures> [-DEMULATOR=<wine script>]
# -DEXAMPLE=<json> -DWORK=<scratch dir>.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/CommandTest.cmake)

execute_process(COMMAND ${EMULATOR} ${FIXTURES} ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mesquon_fixtures: ${rc} ${err}")
endif()
run(0 "" write ${EXAMPLE} demo.mdf)

# expect_file(<file> <records...>): the file is a byte-order mark and these records, CRLF-ended.
function(expect_file path)
  list(JOIN ARGN "\r\n" want)
  file(WRITE ${WORK}/expected.txt "${want}\r\n")
  file(READ ${WORK}/expected.txt want_hex HEX)
  file(READ ${WORK}/${path} got_hex HEX)
  if(NOT got_hex STREQUAL "efbbbf${want_hex}")
    file(READ ${WORK}/${path} got)
    message(FATAL_ERROR "${path} is\n${got}\nexpected\n${want}")
  endif()
endfunction()

# info: the version as stored, names whole, the master's own name and its time range, a group
# without a master said as such, "1 channel" in the singular.
set(info_cases
  "MDF version +2\\.14"
  "5 +Drivetrain_OutputShaft_TorqueEstimate_Filtered +Nm +uint LE +16 +288 +identity"
  "master EngineTime: 0 s \\.\\. 0\\.5 s, duration 0\\.5 s, mean rate 4 Hz"
  "1 +Counter64 +- +int LE +64 +64 +-"
  "2 +Big64 +- +uint LE +64 +128"
  "3 +Frame +- +bytes +32 +192"
  "4 +Label +- +string +64 +224"
  "6 +T_Coolant +degC +uint LE +8 +304 +linear 0\\.5\\*X - 40"
  "group 1 \\(data group 1, channel group 0\\): record ID 1, 2 records of 6 bytes, 2 channels\n +no master channel"
  "author +Prüfstand 3")
run(0 "" info exact.mdf)
foreach(want IN LISTS info_cases)
  if(NOT last_output MATCHES "${want}")
    message(FATAL_ERROR "info exact.mdf does not match '${want}':\n${last_output}")
  endif()
endforeach()
# Columns line up by characters, not bytes: "Füllstand" is 9 characters in 10 bytes.
if(NOT last_output MATCHES "\n    0  Counter    -     uint LE   16    0    -\n    1  Füllstand  l     float LE  32    16   identity\n")
  message(FATAL_ERROR "info exact.mdf: group 1 not aligned by characters:\n${last_output}")
endif()
run(0 "" info --json exact.mdf)
string(JSON version GET "${last_output}" files 0 version)
string(JSON master GET "${last_output}" files 0 groups 0 master)
string(JSON end GET "${last_output}" files 0 groups 0 end)
string(JSON nomaster TYPE "${last_output}" files 0 groups 1 master)
string(JSON name GET "${last_output}" files 0 groups 0 channels 5 name)
string(JSON factor GET "${last_output}" files 0 groups 0 channels 6 conversion parameters 1)
if(NOT version STREQUAL "2.14" OR NOT master STREQUAL "EngineTime" OR NOT end STREQUAL "0.5" OR NOT nomaster STREQUAL "NULL"
   OR NOT name STREQUAL "Drivetrain_OutputShaft_TorqueEstimate_Filtered" OR NOT factor STREQUAL "0.5")
  message(FATAL_ERROR "info --json: ${version} ${master} ${end} ${nomaster} ${name} ${factor}\n${last_output}")
endif()
run(1 "mesquon info: missing\\.mdf: status 257.*" info exact.mdf missing.mdf)
run(2 "not expected: --bogus" info --bogus exact.mdf)

# export: 64-bit integers exact, byte arrays in hex, texts quoted as needed, raw headers without
# units, a record column where there is no master.
run(0 "out[/\\\\]group0\\.csv: 3 rows, 7 columns.*out[/\\\\]group1\\.csv: 2 rows, 3 columns" export exact.mdf --out out)
expect_file(out/group0.csv
  "EngineTime,Counter64,Big64,Frame,Label,Drivetrain_OutputShaft_TorqueEstimate_Filtered,T_Coolant"
  "0,-9223372036854775808,0,0102abff,idle,1,128"
  "0.25,-1,9007199254740993,00000010,\"a,\"\"b\"\"\",2,129"
  "0.5,9223372036854775807,18446744073709551615,44454144,warm up,65535,0")
expect_file(out/group1.csv "record,Counter,Füllstand" "0,7,0.1" "1,8,2.5")
run(0 "" export exact.mdf --physical --out phys)
expect_file(phys/group0.csv
  "EngineTime [s],Counter64,Big64,Frame,Label,Drivetrain_OutputShaft_TorqueEstimate_Filtered [Nm],T_Coolant [degC]"
  "0,-9223372036854775808,0,0102abff,idle,1,24"
  "0.25,-1,9007199254740993,00000010,\"a,\"\"b\"\"\",2,24.5"
  "0.5,9223372036854775807,18446744073709551615,44454144,warm up,65535,-40")
expect_file(phys/group1.csv "record,Counter,Füllstand [l]" "0,7,0.1" "1,8,2.5")

# Selection: channels by glob (the master always leads), a time range on the master, one
# group to stdout.
run(0 "sel[/\\\\]group0\\.csv: 3 rows, 3 columns" export exact.mdf --channel "Big*" --channel=Label --out sel)
expect_file(sel/group0.csv "EngineTime,Big64,Label" "0,0,idle" "0.25,9007199254740993,\"a,\"\"b\"\"\"" "0.5,18446744073709551615,warm up")
if(EXISTS ${WORK}/sel/group1.csv)
  message(FATAL_ERROR "a group without a chosen channel was written")
endif()
run(0 "range[/\\\\]group0\\.csv: 2 rows" export demo.mdf --from 0.15 --to 0.3 --out range)
expect_file(range/group0.csv "Time,n_Engine,T_Coolant,B_AcOn,rl_Load" "0.2,809,129,1,22.75" "0.3,790,129,1,24.5")
run(0 "group 1 has no master channel: --from/--to cannot choose its records; not written" export exact.mdf --from 0.2 --out range2)
expect_file(range2/group0.csv
  "EngineTime,Counter64,Big64,Frame,Label,Drivetrain_OutputShaft_TorqueEstimate_Filtered,T_Coolant"
  "0.25,-1,9007199254740993,00000010,\"a,\"\"b\"\"\",2,129"
  "0.5,9223372036854775807,18446744073709551615,44454144,warm up,65535,0")
run_into(${WORK}/stdout.csv 0 "stdout: 2 rows, 3 columns" export exact.mdf --group 1 --out -)
expect_file(stdout.csv "record,Counter,Füllstand" "0,7,0.1" "1,8,2.5")
# Usage errors: 2, and nothing written.
set(usage_cases
  "--out - writes one group.*2 are chosen|export exact.mdf --out -"
  "no channel matches 'Nothing\\*'|export exact.mdf --channel Nothing* --out none"
  "--from needs a number of seconds, not 'soon'|export exact.mdf --from soon --out none"
  "--from is after --to|export exact.mdf --from 2 --to 1 --out none"
  "--channel: 1 required TEXT missing|export exact.mdf --channel"
  "--group needs a group index, not '-1'|export exact.mdf --group=-1")
foreach(case IN LISTS usage_cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} regex)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 command)
  separate_arguments(command UNIX_COMMAND "${command}")
  run(2 "${regex}" ${command})
endforeach()
if(EXISTS ${WORK}/none)
  message(FATAL_ERROR "a refused export wrote its folder")
endif()

# Stale files: group files of an earlier export that this one does not write are removed;
# other files stay.
file(WRITE ${WORK}/out/group7.csv "old")
file(WRITE ${WORK}/out/notes.csv "mine")
run(0 "group7\\.csv: removed" export demo.mdf --out out)
if(EXISTS ${WORK}/out/group7.csv OR EXISTS ${WORK}/out/group1.csv OR NOT EXISTS ${WORK}/out/notes.csv)
  message(FATAL_ERROR "stale group files stayed or another file went")
endif()

# A write that fails leaves no file, partial or other, and says where and why.
if(EXISTS /dev/full)
  run_into(/dev/full 1 "standard output: cannot write" export exact.mdf --group 0 --out -)
endif()

# A full disk (a 64 KiB tmpfs, where this runs as root and may mount one): export and convert
# fail with the path and the system's reason, leave no partial file and the earlier file
# intact; a file converted onto itself there stays as it was.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(uid STREQUAL "0" AND NOT EMULATOR)
  run(0 "" generate --shape wide --records 2000 wide.mdf)
  run(0 "" generate --shape wide --records 150 wide150.mdf)
  run_into(${WORK}/wide150.json 0 "" dump --json wide150.mdf)
  file(MAKE_DIRECTORY ${WORK}/small)
  execute_process(COMMAND mount -t tmpfs -o size=64k tmpfs ${WORK}/small RESULT_VARIABLE mounted OUTPUT_QUIET ERROR_QUIET)
  if(mounted EQUAL 0)
    message(STATUS "full-disk cases on a 64 KiB tmpfs")
    file(WRITE ${WORK}/small/group0.csv "earlier")
    execute_process(COMMAND ${TOOL} export wide.mdf --out small WORKING_DIRECTORY ${WORK}
      RESULT_VARIABLE export_rc OUTPUT_VARIABLE out ERROR_VARIABLE export_err)
    file(GLOB export_left RELATIVE ${WORK}/small ${WORK}/small/*)
    file(READ ${WORK}/small/group0.csv kept)
    file(REMOVE ${WORK}/small/group0.csv)
    file(COPY_FILE ${WORK}/wide150.mdf ${WORK}/small/w.mdf)
    execute_process(COMMAND ${TOOL} convert small/w.mdf small/w.mdf WORKING_DIRECTORY ${WORK}
      RESULT_VARIABLE convert_rc OUTPUT_VARIABLE out ERROR_VARIABLE convert_err)
    file(GLOB convert_left RELATIVE ${WORK}/small ${WORK}/small/*)
    file(SHA256 ${WORK}/small/w.mdf after)
    execute_process(COMMAND ${TOOL} write wide150.json small/copy.mdf WORKING_DIRECTORY ${WORK}
      RESULT_VARIABLE write_rc OUTPUT_VARIABLE out ERROR_VARIABLE write_err)
    file(GLOB write_left RELATIVE ${WORK}/small ${WORK}/small/*)
    execute_process(COMMAND umount ${WORK}/small)
    file(SHA256 ${WORK}/wide150.mdf before)
    if(NOT export_rc EQUAL 1 OR NOT export_err MATCHES "small[/\\\\]group0\\.csv: cannot write: No space left on device"
       OR NOT export_left STREQUAL "group0.csv" OR NOT kept STREQUAL "earlier")
      message(FATAL_ERROR "export onto a full disk: exit ${export_rc}, left ${export_left} holding '${kept}'\n${export_err}")
    endif()
    if(NOT convert_rc EQUAL 1 OR NOT convert_err MATCHES "small/w\\.mdf: .*No space left on device"
       OR NOT convert_left STREQUAL "w.mdf" OR NOT before STREQUAL after)
      message(FATAL_ERROR "convert onto itself on a full disk: exit ${convert_rc}, left ${convert_left}\n${convert_err}")
    endif()
    if(NOT write_rc EQUAL 1 OR NOT write_err MATCHES "small/copy\\.mdf: .*No space left on device" OR NOT write_left STREQUAL "w.mdf")
      message(FATAL_ERROR "write onto a full disk: exit ${write_rc}, left ${write_left}\n${write_err}")
    endif()
  endif()
endif()

# convert: the copy reads back as the original, value for value and field for field (the
# path and the size aside), in its own version or another that holds everything.
function(expect_same_file original copy)
  run(0 "" info --json ${original})
  string(JSON want REMOVE "${last_output}" files 0 path)
  string(JSON want REMOVE "${want}" files 0 fileSize)
  run(0 "" info --json ${copy})
  string(JSON got REMOVE "${last_output}" files 0 path)
  string(JSON got REMOVE "${got}" files 0 fileSize)
  if(ARGN)
    string(JSON want SET "${want}" files 0 version "\"${ARGN}\"")
  endif()
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "${copy} is not ${original}:\n${got}\nexpected\n${want}")
  endif()
  foreach(mode raw physical)
    set(flag "")
    if(mode STREQUAL "physical")
      set(flag --physical)
    endif()
    run(0 "" export ${original} ${flag} --out cmp-a)
    run(0 "" export ${copy} ${flag} --out cmp-b)
    file(GLOB csvs RELATIVE ${WORK}/cmp-a ${WORK}/cmp-a/*.csv)
    foreach(csv IN LISTS csvs)
      file(READ ${WORK}/cmp-a/${csv} a HEX)
      file(READ ${WORK}/cmp-b/${csv} b HEX)
      if(NOT a STREQUAL b)
        message(FATAL_ERROR "${copy}: ${csv} (${mode}) differs from ${original}'s")
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(shape packed strings multi)
  run(0 "" generate --shape ${shape} --records 40 ${shape}.mdf)
endforeach()
set(convert_cases
  "packed.mdf|packed-copy.mdf|"
  "strings.mdf|strings-copy.mdf|"
  "multi.mdf|multi-copy.mdf|3.00"
  "exact.mdf|copy214.mdf|"
  "exact.mdf|copy330.mdf|3.30"
  "exact.mdf|copy200.mdf|2.00"
  "demo.mdf|demo310.mdf|3.10")
foreach(case IN LISTS convert_cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 original)
  list(GET parts 1 copy)
  list(GET parts 2 version)
  if(version)
    run(0 "" convert ${original} ${copy} --version ${version})
    expect_same_file(${original} ${copy} ${version})
  else()
    run(0 "" convert ${original} ${copy})
    expect_same_file(${original} ${copy})
  endif()
endforeach()

# What the target cannot hold is named, with exit status 1; the rest is written.
run(1 "display2\\.mdf: group 0 channel 'n': display name 'Engine speed' not written: version 2\\.00 has no display names"
    convert display.mdf display2.mdf --version 2.00)
run(0 "MDF version +2\\.00.*1 +n +rpm +uint LE +16" info display2.mdf)
run(0 "" export display2.mdf --out display)
expect_file(display/group0.csv "t,n" "0,800" "0.01,810")

# Channels that share bits (a byte and a bit field in it) keep every value, placed apart; that
# the layout changed is said, exit 1.
run(0 "" export shared.mdf --out shared-a)
expect_file(shared-a/group0.csv "t,Whole,Bit3" "0,8,1" "0.5,247,0")
run(1 "shared-copy\\.mdf: group 0: bit positions not kept \\(.*overlap.*\\); each channel is placed in bits of its own"
    convert shared.mdf shared-copy.mdf)
run(0 "" export shared-copy.mdf --out shared-b)
expect_file(shared-b/group0.csv "t,Whole,Bit3" "0,8,1" "0.5,247,0")

# A channel that cannot be decoded is named, with exit status 1, by export and convert; the
# others are written.
run(1 "vax\\.mdf: group 0: channel 'Whole' not exported: " export vax.mdf --out vax)
expect_file(vax/group0.csv "t,Bit3" "0,1" "0.5,0")
run(1 "vax-copy\\.mdf: group 0 channel 'Whole': not written, it cannot be decoded" convert vax.mdf vax-copy.mdf)
run(0 "" export vax-copy.mdf --out vax-copy)
expect_file(vax-copy/group0.csv "t,Bit3" "0,1" "0.5,0")

# Unsorted data becomes sorted, every group's records whole.
run(0 "" generate --shape unsorted --records 50 unsorted.mdf)
run(0 "" convert unsorted.mdf sorted.mdf)
run(0 "3 channel groups in 3 data groups" info sorted.mdf)
run(0 "" export unsorted.mdf --out u)
run(0 "" export sorted.mdf --out s)
foreach(csv group0 group1 group2)
  file(READ ${WORK}/u/${csv}.csv a HEX)
  file(READ ${WORK}/s/${csv}.csv b HEX)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "sorted.mdf: ${csv}.csv differs from the unsorted original's")
  endif()
endforeach()

# A file converted onto itself stays whole.
file(COPY_FILE ${WORK}/exact.mdf ${WORK}/same.mdf)
run(0 "" convert same.mdf same.mdf)
expect_same_file(exact.mdf same.mdf)

# Versions: 2.00 to 2.14 and 3.00 to 3.30 only; usage errors write nothing.
foreach(bad 2.x 2.15 3.31 4.00 3.3 1.00)
  run(2 "unknown version '${bad}' \\(2\\.00 to 2\\.14 or 3\\.00 to 3\\.30\\)" convert exact.mdf none.mdf --version ${bad})
endforeach()
run(2 "OUT is required" convert exact.mdf)
if(EXISTS ${WORK}/none.mdf)
  message(FATAL_ERROR "a refused convert wrote its output")
endif()
run(1 "missing\\.mdf: status 257" convert missing.mdf none.mdf)

# An interrupt (SIGINT, SIGTERM) while writing leaves no file, partial or temporary, and the
# process ends by the signal. Linux only: the signal comes from timeout(1).
find_program(TIMEOUT timeout)
if(TIMEOUT AND NOT EMULATOR)
  # Large enough that reading them takes longer than the delay before the signal (an unsorted
  # file for convert, which copies sorted records file to file in a moment).
  run(0 "" generate --shape wide --records 1000000 interrupted-source.mdf)
  run(0 "" generate --shape unsorted --records 2000000 interrupted-unsorted.mdf)
  set(interrupt_cases
    "INT|generate --shape wide --records 5000000 interrupted.mdf"
    "TERM|convert interrupted-unsorted.mdf interrupted.mdf"
    "INT|export interrupted-source.mdf --out interrupted")
  foreach(case IN LISTS interrupt_cases)
    string(FIND "${case}" "|" bar)
    string(SUBSTRING "${case}" 0 ${bar} sig)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${case}" ${bar} -1 command)
    separate_arguments(command UNIX_COMMAND "${command}")
    execute_process(COMMAND ${TIMEOUT} --preserve-status -s ${sig} 0.05 ${TOOL} ${command} WORKING_DIRECTORY ${WORK}
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    file(GLOB left ${WORK}/interrupted.* ${WORK}/interrupted/*)
    if(rc EQUAL 0 OR left)
      message(FATAL_ERROR "${command} interrupted by SIG${sig}: exit ${rc}, left ${left}")
    endif()
  endforeach()
  file(REMOVE ${WORK}/interrupted-source.mdf ${WORK}/interrupted-unsorted.mdf)
endif()
