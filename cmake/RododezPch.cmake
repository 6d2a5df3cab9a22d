# Precompiled headers: the standard library, Qt, QCoro, FlatBuffers and GoogleTest headers that
# most units of a target include are parsed once per target instead of once per unit. Only
# third-party headers go in, so editing our own headers recompiles no more than before, and only
# targets with several units get one (a precompiled header costs about as much as one unit).
#
#   rododez_precompile(<target> [CORE] [WIDGETS] [COROUTINES] [FLATBUFFERS] [TESTS])
#
# The standard library always; CORE: Qt Core; WIDGETS: Qt Widgets (with CORE); COROUTINES: QCoro;
# FLATBUFFERS: the FlatBuffers runtime; TESTS: GoogleTest. A target names only what it links.
#
# RODODEZ_PRECOMPILE_HEADERS=OFF turns them off (to check that every unit includes what it uses).
# With ccache, scripts/build sets the sloppiness that lets ccache hash the precompiled file.
option(RODODEZ_PRECOMPILE_HEADERS "Precompile the third-party headers of the larger targets" ON)

set(rododez_pch_base
  <algorithm> <chrono> <cstdint> <expected> <functional> <map> <memory> <optional> <string>
  <string_view> <utility> <variant> <vector>)
set(rododez_pch_core
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl>)
set(rododez_pch_widgets
  <QApplication> <QColor> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent>
  <QPainter> <QPainterPath> <QScrollArea> <QVBoxLayout> <QWidget>)
set(rododez_pch_coroutines <QCoroTask>)
set(rododez_pch_flatbuffers <flatbuffers/flatbuffers.h>)
set(rododez_pch_tests <gtest/gtest.h>)

function(rododez_precompile target)
  if(NOT RODODEZ_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "CORE;WIDGETS;COROUTINES;FLATBUFFERS;TESTS" "" "" ${ARGN})
  if(ARG_WIDGETS)
    set(ARG_CORE ON)
  endif()
  set(headers ${rododez_pch_base})
  foreach(part CORE WIDGETS COROUTINES FLATBUFFERS TESTS)
    if(ARG_${part})
      string(TOLOWER ${part} lower)
      list(APPEND headers ${rododez_pch_${lower}})
    endif()
  endforeach()
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
