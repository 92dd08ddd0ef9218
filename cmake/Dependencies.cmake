# Every outside library the layers use, found once for the whole tree.
set(CMAKE_AUTOMOC OFF)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Xml Sql Network PrintSupport OpenGL Svg DBus Test LinguistTools)
find_package(Boost 1.74 REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# A save gives a replaced file's access-control list to the new one, and reads
# folders' lists to judge other users' links.
pkg_check_modules(ACL REQUIRED IMPORTED_TARGET libacl)

find_package(Cups REQUIRED)

# CImg is a single header; the library never opens windows.
find_path(CIMG_INCLUDE_DIR CImg.h REQUIRED)
add_library(lumisto_cimg INTERFACE)
target_include_directories(lumisto_cimg SYSTEM INTERFACE ${CIMG_INCLUDE_DIR})
target_compile_definitions(lumisto_cimg INTERFACE cimg_display=0 cimg_use_openmp=0)
# CImg's Fourier transform through FFTW works on any image size, not only powers
# of two. Only the engineering tools call it, so only they take the definition
# (no other library instantiates CImg's FFT). FFTW runs single-threaded there.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
add_library(lumisto_cimg_fft INTERFACE)
target_link_libraries(lumisto_cimg_fft INTERFACE lumisto_cimg PkgConfig::FFTW3)
target_compile_definitions(lumisto_cimg_fft INTERFACE cimg_use_fftw3 cimg_use_fftw3_singlethread)

# Qwt 6.1 built against Qt 5 (Debian's libqwt-qt5-dev).
find_path(QWT_INCLUDE_DIR qwt_plot.h PATH_SUFFIXES qwt qwt-qt5 REQUIRED)
find_library(QWT_LIBRARY NAMES qwt-qt5 qwt REQUIRED)
add_library(lumisto_qwt INTERFACE)
target_include_directories(lumisto_qwt SYSTEM INTERFACE ${QWT_INCLUDE_DIR})
target_link_libraries(lumisto_qwt INTERFACE ${QWT_LIBRARY} Qt5::Widgets Qt5::Svg Qt5::PrintSupport Qt5::OpenGL)

if(LUMISTO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(LUMISTO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
