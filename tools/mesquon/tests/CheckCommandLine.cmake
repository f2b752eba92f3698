# mesquon check as a user runs it: every generated shape decodes, a recording cut short is
# reported with the records that are there, a missing file fails, and --host reports the host
# read's status. Run with -DTOOL=<mesquon> [-DEMULATOR=<wine script>] -DEXAMPLE=<json>
# -DWORK=<scratch dir>.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/CommandTest.cmake)

run(0 "usage: mesquon check \\[--host\\] FILE" check --help)
run(2 "FILE is required" check)
run(2 "not expected: --fast" check --fast x.mdf)

# Every shape: one summary line per file, nothing else.
run(0 "" write ${EXAMPLE} demo.mdf)
set(files demo.mdf)
foreach(shape wide packed strings multi unsorted)
  run(0 "" generate --shape ${shape} --records 700 ${shape}.mdf)
  list(APPEND files ${shape}.mdf)
endforeach()
run(0 "^demo.mdf: 1 group, 5 channels, 6 records: ok\nwide.mdf: 1 group, [0-9]+ channels, 700 records: ok\n.*unsorted.mdf: [0-9]+ groups, [0-9]+ channels, [0-9]+ records: ok\n$"
    check ${files})
run(0 "^demo.mdf: read: 1 time vectors, 4 signals\n$" check --host demo.mdf)

# A recording cut short (the host contract's writer puts the records last): the complete
# records are read, the cut is reported at its data group, and the whole check fails; so does
# the host read, with the same code.
run_into(${WORK}/wide.json 0 "" dump --json wide.mdf)
run(0 "" write wide.json records-last.mdf)
file(SIZE ${WORK}/records-last.mdf size)
math(EXPR cut "${size} - 5000")
execute_process(COMMAND head -c ${cut} records-last.mdf OUTPUT_FILE ${WORK}/cut.mdf WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not cut records-last.mdf")
endif()
run(1 "^cut.mdf: DG 0: status 1541 \\([^)]*\\): the file ends after 6[0-9][0-9] of 700 records \\(and part of the next\\)\ncut.mdf: 1 group, [0-9]+ channels, 6[0-9][0-9] records: 1 problem\n$"
    check cut.mdf)
run(1 "cut.mdf: read failed: status 1541" check --host cut.mdf)

# Large data is shared out between threads (records of a lone group, channels of an unsorted
# data group), with the same result: every record, each problem said once.
run(0 "" generate --shape wide --records 17000 big.mdf)
run(0 "" generate --shape unsorted --records 50000 big-unsorted.mdf)
run(0 "^big.mdf: 1 group, 65 channels, 17000 records: ok\nbig-unsorted.mdf: 3 groups, 34 channels, 85000 records: ok\n$"
    check big.mdf big-unsorted.mdf)
run_into(${WORK}/big.json 0 "" dump --json big.mdf)
run(0 "" write big.json big-records-last.mdf)
file(SIZE ${WORK}/big-records-last.mdf big_size)
math(EXPR big_cut "${big_size} - 5000")
execute_process(COMMAND head -c ${big_cut} big-records-last.mdf OUTPUT_FILE ${WORK}/big-cut.mdf WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not cut big-records-last.mdf")
endif()
run(1 "^big-cut.mdf: DG 0: status 1541 \\([^)]*\\): the file ends after 16979 of 17000 records \\(and part of the next\\)\nbig-cut.mdf: 1 group, 65 channels, 16979 records: 1 problem\n$"
    check big-cut.mdf)

# A file cut inside its blocks (the streaming writer puts them last): the channels before the
# cut are read, the missing ones are named.
execute_process(COMMAND head -c ${cut} wide.mdf OUTPUT_FILE ${WORK}/cut-blocks.mdf WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
run(1 "cut-blocks.mdf: CN [0-9]+, CG 0, DG 0: status 2049 \\([^)]*\\): the channel link leads to no CN block.*\ncut-blocks.mdf: 1 group, [0-9]+ channels, 700 records: [0-9]+ problems?\n$"
    check cut-blocks.mdf)

# A formula that does not compile is the channel's diagnostic; everything else is read.
file(READ ${EXAMPLE} doc)
string(REPLACE "{\"conversionKind\": \"Linear\", \"parameters\": [0, 1]}" "{\"conversionKind\": \"Formula\", \"formula\": \"X * (2\"}" bad "${doc}")
file(WRITE ${WORK}/formula.json "${bad}")
run(0 "" write formula.json formula.mdf)
run(1 "^formula.mdf: CN [0-9], CG 0, DG 0 '[^']+': status 2307 \\([^)]*\\): [^\n]*formula[^\n]*; physical values are the raw values\nformula.mdf: 1 group, 5 channels, 6 records: 1 problem\n$"
    check formula.mdf)

# A missing file fails alone; the other files are still checked.
run(1 "missing.mdf: status 257: .*\ndemo.mdf: 1 group, 5 channels, 6 records: ok" check missing.mdf demo.mdf)
