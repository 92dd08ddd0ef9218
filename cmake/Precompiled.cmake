# Precompiled headers. Nearly every file of the common Qt library parses the
# same Qt headers; with them precompiled it parses them once (a fifth less
# compile time per file). CImg, Boost and Qwt are included by a handful of
# files only, so they stay out: forcing them into every file would cost more
# than it saves.
option(LUMISTO_PRECOMPILED_HEADERS "Precompile the headers most files of a library share" ON)

set(LUMISTO_QT_PCH
  <QObject> <QString> <QStringList> <QList> <QVariant> <QPointer> <QCoreApplication>
  <QWidget> <QDialog> <QPainter> <QVBoxLayout> <QHBoxLayout>)

# ccache reuses compiles that use a precompiled header only when told that the
# header's macros and time stamps may be trusted.
if(CCACHE_PROGRAM AND LUMISTO_PRECOMPILED_HEADERS)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
endif()

function(lumisto_precompile_headers target)
  if(LUMISTO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
