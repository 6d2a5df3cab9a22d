# The build settings: every value a build passes in with -D, with its default and its check, in one
# place. The modules that compile a setting in read it from here (and derive what they need).

# Stops the configuration unless the setting `name` matches `pattern` and, when `length` is not 0,
# has exactly that many characters; `what` says what it must be.
function(rododez_check_setting name pattern length what)
  string(LENGTH "${${name}}" actual)
  if(NOT "${${name}}" MATCHES "${pattern}" OR (NOT length EQUAL 0 AND NOT actual EQUAL length))
    message(FATAL_ERROR "${name} must be ${what}")
  endif()
endfunction()

# File name of the native engine library on this platform, loaded from the executable's folder.
set(RODODEZ_ENGINE_LIBRARY_NAME "libqv_corvex_native.so" CACHE STRING
    "File name of the native security engine library, looked up beside the executable")

# DEVELOPMENT DEFAULTS. These two values encrypt the sample archive and are compiled into the
# program so it can decrypt it. They protect nothing: release builds pass their own values, e.g.
#   cmake -DRODODEZ_ASSET_KEY=<16 ASCII characters> -DRODODEZ_ASSET_IV=<32 hex digits> ...
# The build never prints them.
set(RODODEZ_ASSET_KEY "rododez-dev-key1" CACHE STRING
    "DEVELOPMENT DEFAULT - key text (16 ASCII characters) of the encrypted asset archive")
set(RODODEZ_ASSET_IV "00112233445566778899aabbccddeeff" CACHE STRING
    "DEVELOPMENT DEFAULT - IV (16 bytes as 32 hexadecimal digits) of the encrypted asset archive")
set(RODODEZ_ASSET_VARIANT "vokas" CACHE STRING
    "Back-end variant whose sample configuration goes into bin/assets/localize")
set_property(CACHE RODODEZ_ASSET_VARIANT PROPERTY STRINGS vokas zephon)
mark_as_advanced(RODODEZ_ASSET_KEY RODODEZ_ASSET_IV)

rododez_check_setting(RODODEZ_ASSET_KEY "^[ -~]+$" 16 "exactly 16 printable ASCII characters")
rododez_check_setting(RODODEZ_ASSET_IV "^[0-9A-Fa-f]+$" 32
                      "exactly 32 hexadecimal digits (16 bytes)")
rododez_check_setting(RODODEZ_ASSET_VARIANT "^(vokas|zephon)$" 0 "vokas or zephon")

# DEVELOPMENT DEFAULT. The 8-character constant every HTTP request the engine performs for us
# carries (the engine gives it its meaning). Release builds pass their own value:
#   cmake -DRODODEZ_REQUEST_CONSTANT=<8 ASCII characters> ...
# It reaches the program through a generated source in the build tree and is never printed.
set(RODODEZ_REQUEST_CONSTANT "rdzdev01" CACHE STRING
    "DEVELOPMENT DEFAULT - 8-character request constant of the engine's HTTP requests")
mark_as_advanced(RODODEZ_REQUEST_CONSTANT)
rododez_check_setting(RODODEZ_REQUEST_CONSTANT "^[!-~]+$" 8
                      "exactly 8 printable ASCII characters other than the blank")

# The settings sheet of the identity-provider pages: its help address and the build number shown
# after the version, compiled in through a generated source.
set(RODODEZ_HELP_URL "https://ebanking.example.com" CACHE STRING
    "The bank's e-banking address, opened by the settings sheet's help entry (https only)")
set(RODODEZ_BUILD_NUMBER "1" CACHE STRING
    "The build number shown in parentheses after the version in the settings sheet")
rododez_check_setting(RODODEZ_HELP_URL "^https://[^ \"\\\\]+$" 0
                      "an https address without blanks, quotes or backslashes")
rododez_check_setting(RODODEZ_BUILD_NUMBER "^[0-9]+$" 0 "decimal digits")

# The identity server's base address, where the app-settings document is published.
set(RODODEZ_IDP_BASE_URL "https://idp.skelmar-bank.example" CACHE STRING
    "Base address of the identity server (https) that publishes the app-settings document")
