# Script mode: cmake -DURL=<origin> -P cmake/CheckSiteUrl.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SiteUrlCheck.cmake)
vork_check_site_url("${URL}")
message(STATUS "accepted: ${URL}")
