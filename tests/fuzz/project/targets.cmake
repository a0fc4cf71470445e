# One entry per fuzz target. The main build reads only VANTREL_FUZZ_TARGETS; the clang project
# (where vantrel_fuzz_target exists) also builds them.
# Add a target:  list(APPEND VANTREL_FUZZ_TARGETS name)
#                if(COMMAND vantrel_fuzz_target) vantrel_fuzz_target(name SOURCES ${FUZZ}/x.cpp ${SRC}/core/...) endif()
set(VANTREL_FUZZ_TARGETS "")
