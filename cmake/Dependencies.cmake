# Every outside library the project links, found once. All come from Debian packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)

if(QUENLOW_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QUENLOW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Logging (compiled libspdlog with the external fmt).
find_package(spdlog REQUIRED)

# HTTP client (libcurl) and the loopback test server (compiled cpp-httplib).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# SQLite: libsqlite3 with the SQLiteCpp wrapper (target SQLiteCpp, which links SQLite::SQLite3).
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)

# Regular expressions (never std::regex).
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# HMAC-SHA256 and signatures (libsodium).
if(NOT TARGET PkgConfig::SODIUM)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()

# Image headers for the ReadImage tool: stb_image (PNG, JPEG, GIF, BMP…) and libwebp.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)

# Embedded front end: brotli encoder for the build-time generator, decoder for serving.
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)

# The session bus (the file manager's ShowItems) through GIO's D-Bus client.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

# The desktop window host: GTK 3 and WebKitGTK 4.1 (with libsoup 3 for response headers).
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# The tray icon, through the StatusNotifier interface.
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)

# Time zones from the OS tz database (date::date-tz, built with USE_OS_TZDB).
find_package(date REQUIRED)

# ZIP archives: Deflate, bzip2, LZMA/XZ and Zstandard.
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# Update packages: .tar.gz archives.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

# HTML5 parsing (gumbo) under our own selector matcher.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
