# The version of every deliverable, from project(... VERSION) in the top-level CMakeLists.txt, made
# once: the header VantrelVersion.h (target vantrel_version, which vantrel_base passes on to every
# library and program; .rc files include it, the installer script reads it) and VANTREL_VERSION_QUAD
# for the manifests.
set(VANTREL_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(VANTREL_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/VantrelVersion.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VantrelVersion.h.in ${VANTREL_VERSION_HEADER} @ONLY)
add_library(vantrel_version INTERFACE)
target_include_directories(vantrel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
