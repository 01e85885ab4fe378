set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

if(QV_BUILD_APP)
  find_package(PkgConfig REQUIRED)
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  pkg_check_modules(systemd REQUIRED IMPORTED_TARGET libsystemd)
  pkg_check_modules(uuid REQUIRED IMPORTED_TARGET uuid)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  pkg_check_modules(xcb REQUIRED IMPORTED_TARGET
                    xcb xcb-ewmh xcb-icccm xcb-randr xcb-xkb xcb-xinput xcb-composite xcb-image xcb-res
                    xkbcommon-x11)
endif()

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QV_BUILD_BENCH AND QV_BUILD_APP)
  find_package(benchmark REQUIRED)
endif()
