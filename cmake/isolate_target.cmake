# cmake -DOBJECTS=a.o|b.o -DOUTPUT=x.o -DPREFIX=p_ -DLINKER= -DNM= -DOBJCOPY= -P isolate_target.cmake
#
# Links one build's objects into OUTPUT, in which every symbol it defines is local but the entries of its
# roads (kpix_road_*), which are renamed PREFIXkpix_road_*. Section groups are dissolved first: once the
# build's copies of an inline function are merged, its one copy belongs to this build alone.

string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${LINKER} -r --force-group-allocation -o ${OUTPUT}.whole ${objects} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${OUTPUT}.whole
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(^|\n)kpix_road_[A-Za-z0-9_]+ " entries "${symbols}")
set(renames)
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" entry)
  list(APPEND renames --redefine-sym ${entry}=${PREFIX}${entry})
endforeach()
execute_process(COMMAND ${OBJCOPY} --wildcard "--keep-global-symbol=*kpix_road_*" ${renames} ${OUTPUT}.whole ${OUTPUT}.renamed
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${OUTPUT}.renamed
                OUTPUT_VARIABLE kept COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(^|\n)[^\n ]+" kept "${kept}")
foreach(symbol IN LISTS kept)
  string(STRIP "${symbol}" symbol)
  if(NOT symbol MATCHES "^${PREFIX}kpix_road_")
    message(FATAL_ERROR "${OUTPUT}: ${symbol} is still global")
  endif()
endforeach()
file(RENAME ${OUTPUT}.renamed ${OUTPUT})
file(REMOVE ${OUTPUT}.whole)
