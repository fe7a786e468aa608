# Build-time settings of the remote platform. Empty values mean "use the local platform stand-in",
# which scripts/run.sh starts before the application.
set(TERVANIS_API_BASE_URL "" CACHE STRING "REST base URL, ending in /api/v1")
set(TERVANIS_WEB_BASE_URL "" CACHE STRING "Web front end base URL (https, no trailing slash); its host serves the realtime channel")
set(TERVANIS_DEFAULT_WEB_HOST "" CACHE STRING "Web host used when the web base URL yields none")
set(TERVANIS_ERROR_REPORT_URL "" CACHE STRING "Error-reporting endpoint")
set(TERVANIS_RELEASE "tervanis-softphone@1.0.50" CACHE STRING "Release name")
set(TERVANIS_EXTRA_CA_FILE "" CACHE FILEPATH "Extra CA certificate (PEM) trusted besides the system store")
