# mesquon generate as a user runs it. Run with -DTOOL=<mesquon> [-DEMULATOR=<wine script>]
# -DWORK=<scratch dir>.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/CommandTest.cmake)
# Not a terminal here: no progress line may reach the output.
set(FORBIDDEN "%")

run(0 "usage: mesquon generate --shape NAME --records N OUT.*unsorted" generate --help)
run(0 "" generate --shape wide --records 1000 wide.mdf)
run(0 "channel group 0: record ID 1, 65 channels, 1000 records of 248 bytes.*f64_15 +unit - +float64 64 bits"
    info wide.mdf)
run(0 "" generate --records 100 packed.mdf --shape packed)
run(0 "33 channels, 100 records of 26 bytes.*sf12_03 +unit - +int16 +12 bits" info packed.mdf)
run(0 "" generate --shape unsorted --records 10 unsorted.mdf)
run(0 "2 record IDs, 3 channel groups.*17 channels, 10 records of 68 bytes.*11 channels, 5 records.*6 channels, 2 records"
    info unsorted.mdf)
run(0 "" generate --shape multi --records 1000 multi.mdf)
run(0 "1000 records of 32 bytes.*100 records of 28 bytes.*10 records of 28 bytes" info multi.mdf)
run(0 "" generate --shape strings --records 0 empty.mdf)
run(0 "0 records of 130 bytes" info empty.mdf)

run(2 "unknown shape 'round'" generate --shape round --records 5 x.mdf)
run(2 "--records needs a whole number, not '-5'" generate --shape wide --records -5 x.mdf)
run(2 "too large for MDF 3" generate --shape wide --records 99999999 x.mdf)
run(2 "--shape is missing" generate --records 5 x.mdf)
run(2 "expected one OUT file" generate --shape wide --records 5)
if(EXISTS ${WORK}/x.mdf)
  message(FATAL_ERROR "a refused generate left x.mdf behind")
endif()
