# Build-time settings of the remote platform. Empty values mean "use the local platform stand-in",
# which scripts/run.sh starts before the application (and then fills these in for it).
set(TERVANIS_API_BASE_URL "" CACHE STRING "REST base URL, ending in /api/v1")
set(TERVANIS_WEB_BASE_URL "" CACHE STRING "Web front end base URL (https, no trailing slash); its host serves the realtime channel")
set(TERVANIS_DEFAULT_WEB_HOST "" CACHE STRING "Web host used when the web base URL yields none")
set(TERVANIS_ERROR_REPORT_URL "" CACHE STRING "Error-reporting endpoint")
set(TERVANIS_RELEASE "tervanis-softphone@1.0.50" CACHE STRING "Release name")
set(TERVANIS_EXTRA_CA_FILE "" CACHE FILEPATH "Extra CA certificate (PEM) trusted besides the system store")
set(TERVANIS_SIP_STUN_SERVER "stun://stun.l.google.com:19302" CACHE STRING "STUN server for the media of WebSocket SIP calls (empty: host candidates only)")

# Tokens travel on every request, so the REST base must be TLS; certificate checks are never switched off.
if(TERVANIS_API_BASE_URL AND NOT TERVANIS_API_BASE_URL MATCHES "^https://")
    message(FATAL_ERROR "TERVANIS_API_BASE_URL must be an https URL (got '${TERVANIS_API_BASE_URL}')")
endif()
if(TERVANIS_API_BASE_URL AND NOT TERVANIS_API_BASE_URL MATCHES "/api/v1/?$")
    message(WARNING "TERVANIS_API_BASE_URL is expected to end in /api/v1 (got '${TERVANIS_API_BASE_URL}')")
endif()
if(TERVANIS_EXTRA_CA_FILE AND NOT EXISTS "${TERVANIS_EXTRA_CA_FILE}")
    message(WARNING "TERVANIS_EXTRA_CA_FILE '${TERVANIS_EXTRA_CA_FILE}' does not exist; only the system store is trusted")
endif()
