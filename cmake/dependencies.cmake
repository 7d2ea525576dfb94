# Every outside library, found in one place. All come from Debian packages that
# scripts/install-deps installs; nothing is fetched or vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# Tests write ZIP archives of their own, damaged ones included.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

if(FERRITH_GUI)
  pkg_check_modules(TK REQUIRED IMPORTED_TARGET tk)
endif()

# MuPDF's pkg-config file is stale (wrong version, libraries missing), so the static
# archives and the libraries they need are named here.
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
find_library(MUPDF_LIB NAMES libmupdf.a mupdf REQUIRED)
find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a mupdf-third REQUIRED)
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET harfbuzz freetype2 jbig2dec libopenjp2 libjpeg mujs gumbo zlib)
add_library(ferrith_mupdf INTERFACE)
target_include_directories(ferrith_mupdf SYSTEM INTERFACE ${MUPDF_INCLUDE_DIR})
target_link_libraries(ferrith_mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB} PkgConfig::MUPDF_DEPS m Threads::Threads)
