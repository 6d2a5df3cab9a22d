# The update prompt, the installer download and the runtime-error popups, with their utilities.
# Included by the account module's CMakeLists.txt with the module's target in UPDATE_TARGET.
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

target_sources(${UPDATE_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/services/file_digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/installer_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/installer_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/installer_launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state_management/update_bloc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/update_necessary_warning_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/date_time_formater_util.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/error_message_provider.cpp)
target_link_libraries(${UPDATE_TARGET}
  PUBLIC rododez_shell
  PRIVATE OpenSSL::Crypto PkgConfig::LIBZIP)
