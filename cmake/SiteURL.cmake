# VORK_SITE_URL: the crew site's origin, baked into both programs at build time.
include(${CMAKE_CURRENT_LIST_DIR}/SiteURLCheck.cmake)

set(VORK_SITE_URL "http://127.0.0.1:8417" CACHE STRING
    "Origin of the crew web site (https://host[:port], or http:// for a loopback host)")


vork_check_site_url("${VORK_SITE_URL}")
message(STATUS "VORK site origin: ${VORK_SITE_URL}")
