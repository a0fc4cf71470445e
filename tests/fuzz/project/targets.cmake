# One entry per fuzz target. The main build reads only VANTREL_FUZZ_TARGETS; the clang project
# (where vantrel_fuzz_target exists) also builds them.
# Add a target:  list(APPEND VANTREL_FUZZ_TARGETS name)
#                if(COMMAND vantrel_fuzz_target) vantrel_fuzz_target(name SOURCES ${FUZZ}/x.cpp ${SRC}/core/...) endif()
set(VANTREL_FUZZ_TARGETS "")

list(APPEND VANTREL_FUZZ_TARGETS cds_packet_reader)
if(COMMAND vantrel_fuzz_target)
  vantrel_fuzz_target(cds_packet_reader SOURCES ${FUZZ}/cds_packet_reader.cpp
    ${SRC}/core/cds/AnsiText.cpp ${SRC}/core/cds/CdsPacket.cpp ${SRC}/core/cds/CdsXml.cpp
    ${SRC}/core/cds/CustomCommandsPacket.cpp ${SRC}/core/base/Text.cpp ${SRC}/core/base/Exceptions.cpp)
endif()

set(VANTREL_DATASNAP_CORE ${SRC}/core/datasnap/DSValue.cpp ${SRC}/core/datasnap/DSWireJson.cpp
  ${SRC}/core/datasnap/DSRowCodec.cpp ${SRC}/core/datasnap/DSMethodTable.cpp
  ${SRC}/core/methods/ServerMethodsContract.cpp ${SRC}/core/base/Text.cpp ${SRC}/core/base/Exceptions.cpp)
list(APPEND VANTREL_FUZZ_TARGETS datasnap_stream datasnap_rest_path)
if(COMMAND vantrel_fuzz_target)
  vantrel_fuzz_target(datasnap_stream SOURCES ${FUZZ}/datasnap_stream.cpp ${VANTREL_DATASNAP_CORE}
    ${SRC}/core/datasnap/DSTcpSession.cpp)
  vantrel_fuzz_target(datasnap_rest_path SOURCES ${FUZZ}/datasnap_rest_path.cpp ${VANTREL_DATASNAP_CORE}
    ${SRC}/core/datasnap/DSRestPath.cpp ${SRC}/core/datasnap/DSRestDispatcher.cpp ${SRC}/core/datasnap/DSRestCall.cpp
    ${SRC}/core/datasnap/DSRestSessions.cpp ${SRC}/core/datasnap/DSTunnel.cpp
    ${SRC}/core/datasnap/DSTcpSession.cpp)
endif()
