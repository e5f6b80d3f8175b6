# The version resource (VERSIONINFO) of the Windows programs. Its names and numbers are read
# from the release identity (core/app/identity.h), the one place they are written, when the
# build is configured; tests/release reads them back from the built programs.
set(_identity ${PROJECT_SOURCE_DIR}/core/app/identity.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_identity})
file(READ ${_identity} _identity_text)

function(_update_identity_value out regex)
  if(NOT _identity_text MATCHES "${regex}")
    message(FATAL_ERROR "version resource: ${regex} not found in core/app/identity.h")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
_update_identity_value(UPDATE_PRODUCT_NAME "ProgrammName\\(\\) const { return \"([^\"]+)\"; }")
_update_identity_value(UPDATE_RELEASE "Programm_version\\(\\) const { return \"([^\"]+)\"; }")
_update_identity_value(UPDATE_MAJOR "Major_version\\(\\) const { return ([0-9]+); }")
_update_identity_value(UPDATE_MINOR "Minor_version\\(\\) const { return ([0-9]+); }")
_update_identity_value(UPDATE_PACKAGE_NAME "kPackageName = \"([^\"]+)\";")

# update_version_resource(TARGET DESCRIPTION): the resource of TARGET's executable, with its
# own file description; the file names are the target's.
function(update_version_resource target description)
  set(UPDATE_FILE_DESCRIPTION "${description}")
  set(UPDATE_FILE_NAME "${target}.exe")
  set(UPDATE_INTERNAL_NAME "${target}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
