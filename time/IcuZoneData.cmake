# ICU's data with the time-zone rules alone (zoneinfo64), as C source that defines the same entry
# point as the full data's archive (libicudata.a). A program that needs ICU for time-zone offsets
# and nothing else links it instead of the full 30 MB: every lookup then searches a table of
# contents of one item instead of 3,900, and the pages a lookup touches are few.
#
#   cmake -DARCHIVE=libicudata.a -DOBJCOPY=objcopy -DAR=ar -DICUPKG=icupkg -DGENCCODE=genccode
#         -DOUT=folder -DSOURCE=folder/icudata_zones.c -P IcuZoneData.cmake
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ICU zone data: ${ARGN} failed: ${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/items ${OUT}/zones)
# The archive holds one object, icudtNNl_dat.o, whose read-only data is the data package itself.
execute_process(COMMAND ${AR} t ${ARCHIVE} OUTPUT_VARIABLE member OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT member MATCHES "^(icudt[0-9]+)([lb])_dat\\.o$")
  message(FATAL_ERROR "ICU zone data: ${ARCHIVE} holds '${member}', not one icudtNN data object")
endif()
set(entry ${CMAKE_MATCH_1})               # icudt72: ICU looks the data up as icudt72_dat
set(package ${CMAKE_MATCH_1}${CMAKE_MATCH_2})  # icudt72l: the items' folder inside the package
run(${AR} x ${ARCHIVE} ${member})
run(${OBJCOPY} -O binary --only-section=.rodata ${member} ${package}.dat)

file(WRITE ${OUT}/items.txt "zoneinfo64.res\n")
run(${ICUPKG} -x items.txt -d items ${package}.dat)
run(${ICUPKG} -a items.txt -s items new zones/${package}.dat)
run(${GENCCODE} -d zones zones/${package}.dat)

file(READ ${OUT}/zones/${package}_dat.c code)
string(REPLACE "} ${package}_dat=" "} ${entry}_dat=" code "${code}")
file(WRITE ${SOURCE} "${code}")
