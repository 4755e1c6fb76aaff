# The Debian package (scripts/package): everything that `cmake --install`
# puts under /usr, with the library dependencies that dpkg-shlibdeps finds in
# the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tallyrow developers")
set(CPACK_PACKAGE_CONTACT "The Tallyrow developers <tallyrow@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show and correct the stock history of a company")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallyrow shows the stock history of one company of an accounting package\n"
    "and lets a bookkeeper correct it, keeping the product's period figures in\n"
    "step and every change in the company's audit trail. The tallyrow-company\n"
    "tool makes, checks, repairs, imports and exports company folders.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
