# vork_check_site_url(URL): stops the configure step unless URL is an origin the programs may use.
#
# Accepted: scheme "://" host [":" port] and nothing after it. https for any host; plain http
# only for a loopback host, where the project's own stand-in of the site runs.
function(vork_check_site_url url)
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(hostname "${label}(\\.${label})*")
  set(ipv6 "\\[[0-9A-Fa-f:.]+\\]")
  set(port "(:[0-9]+)?")
  if(NOT url MATCHES "^([a-z]+)://(${hostname}|${ipv6})${port}$")
    message(FATAL_ERROR
      "VORK_SITE_URL='${url}' is not an origin. Expected scheme://host[:port] with nothing "
      "after the host (no path, not even '/', no query, no user info), "
      "e.g. -DVORK_SITE_URL=https://vork.example.com")
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^[a-z]+://" "" rest "${url}")
  string(REGEX REPLACE ":[0-9]+$" "" host "${rest}")
  if(rest MATCHES ":([0-9]+)$")
    set(p "${CMAKE_MATCH_1}")
    if(p LESS 1 OR p GREATER 65535 OR p MATCHES "^0")
      message(FATAL_ERROR "VORK_SITE_URL='${url}': port ${p} is not in 1-65535.")
    endif()
  endif()
  string(TOLOWER "${host}" host_lc)
  if(scheme STREQUAL "https")
    return()
  elseif(scheme STREQUAL "http")
    if(host_lc STREQUAL "127.0.0.1" OR host_lc STREQUAL "localhost" OR host_lc STREQUAL "[::1]")
      return()
    endif()
    message(FATAL_ERROR
      "VORK_SITE_URL='${url}': plain http is only allowed for a loopback host "
      "(127.0.0.1, localhost, [::1]); use https for '${host}'.")
  else()
    message(FATAL_ERROR "VORK_SITE_URL='${url}': scheme '${scheme}' is not https or http.")
  endif()
endfunction()
