# One entry per fuzz target. The main build reads only VANTREL_FUZZ_TARGETS (and which run longer
# in the test command); the clang project (where vantrel_fuzz_target exists) also builds them, each
# on the core sources it exercises, compiled once into one static library.
# Add a target:  list(APPEND VANTREL_FUZZ_TARGETS name), its core sources to VANTREL_FUZZ_CORE_SOURCES,
#                and  if(COMMAND vantrel_fuzz_target) vantrel_fuzz_target(name ${FUZZ}/name.cpp) endif()
# A dictionary of the input's tokens, when there is one, is tests/fuzz/dict/<name>.dict; the seeds
# (grown by tests/fuzz/campaign.sh) are in tests/fuzz/corpus/<name>.
set(VANTREL_FUZZ_TARGETS
  cds_packet_reader       # the custom commands' binary packet, its XML form, the command list
  datasnap_stream         # the TCP stream of one connection (tokenizer, requests, parameter rows)
  datasnap_rest_path      # REST targets, bodies and sessions through the dispatcher
  datasnap_tunnel         # the tunnel's PUT/GET series
  http_request_head       # an HTTP request as the service's parser reads it
  pendant_message         # a pendant page's WebSocket message
  monitor_reply           # the monitor's reading of the server's replies
  monitor_picture         # the monitor's check of a picture's layout
  ini_reader)             # the settings file
# The first three run longer in the test command; the others share under a minute.
set(VANTREL_FUZZ_LONG_TARGETS cds_packet_reader datasnap_stream datasnap_rest_path)
set(VANTREL_FUZZ_SECONDS_SHORT 8)

if(COMMAND vantrel_fuzz_target)
  set(VANTREL_FUZZ_CORE_SOURCES
    ${SRC}/core/base/Text.cpp ${SRC}/core/base/Exceptions.cpp ${SRC}/core/base/IniFile.cpp ${SRC}/core/base/FileReplace.cpp
    ${SRC}/core/cds/AnsiText.cpp ${SRC}/core/cds/CdsPacket.cpp ${SRC}/core/cds/CdsXml.cpp
    ${SRC}/core/cds/CustomCommandsPacket.cpp
    ${SRC}/core/datasnap/DSEngine.cpp ${SRC}/core/datasnap/DSBudgets.cpp ${SRC}/core/datasnap/DSValue.cpp ${SRC}/core/datasnap/DSWireJson.cpp ${SRC}/core/datasnap/DSRowCodec.cpp
    ${SRC}/core/datasnap/DSMethodTable.cpp ${SRC}/core/datasnap/DSTcpSession.cpp ${SRC}/core/datasnap/DSRestPath.cpp
    ${SRC}/core/datasnap/DSRestDispatcher.cpp ${SRC}/core/datasnap/DSRestCall.cpp
    ${SRC}/core/datasnap/DSRestSessions.cpp ${SRC}/core/datasnap/DSTunnel.cpp
    ${SRC}/core/methods/ServerMethodsContract.cpp
    ${SRC}/core/pendant/PendantMessage.cpp ${SRC}/core/pendant/JogLease.cpp
    ${SRC}/core/monitor/BmpLayout.cpp)
  foreach(target IN LISTS VANTREL_FUZZ_TARGETS)
    vantrel_fuzz_target(${target} ${FUZZ}/${target}.cpp)
  endforeach()
endif()
