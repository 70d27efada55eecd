# Script mode: cmake -DURL=<origin> -P cmake/CheckSiteURL.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SiteURLCheck.cmake)
vork_check_site_url("${URL}")
message(STATUS "accepted: ${URL}")
