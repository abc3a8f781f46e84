# Third-party libraries, all from Debian's packages (see scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Iconv REQUIRED)

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(corvane_rapidjson INTERFACE)
target_include_directories(corvane_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
# RapidJSON's std::string overloads are what the program's text type needs.
target_compile_definitions(corvane_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

if(CORVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # Debian ships cpp-httplib compiled, with TLS, zlib and brotli switched on.
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    add_library(corvane_httplib INTERFACE)
    target_link_libraries(corvane_httplib INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endif()
if(CORVANE_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
