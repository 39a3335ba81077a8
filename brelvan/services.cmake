# Brelvan's services: the threading module and the version check.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(CURL REQUIRED)

set(BRELVAN_OWN_VERSION 25 CACHE STRING "Brelvan's own version number")
set(BRELVAN_VERSION_URL "https://updates.brelvan.invalid/version.txt"
    CACHE STRING "Address of the version file Brelvan checks (https only)")
if(NOT BRELVAN_OWN_VERSION MATCHES "^[0-9]+$")
  message(FATAL_ERROR "BRELVAN_OWN_VERSION must be a whole number")
endif()
if(NOT BRELVAN_VERSION_URL MATCHES "^https://[^ \"\\\\]+$")
  message(FATAL_ERROR "BRELVAN_VERSION_URL must be an https address")
endif()

add_library(brelvan_services
  ${CMAKE_CURRENT_LIST_DIR}/Logic.Threading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Logic.Version.cpp
)
target_include_directories(brelvan_services PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brelvan_services PUBLIC Qt6::Core platform PRIVATE CURL::libcurl)
target_compile_definitions(brelvan_services PRIVATE
  BRELVAN_OWN_VERSION=${BRELVAN_OWN_VERSION}
  BRELVAN_VERSION_URL="${BRELVAN_VERSION_URL}")
vx_target_defaults(brelvan_services)
