# Precompiled headers: the standard library, Qt, QCoro and FlatBuffers headers that
# most units of a target include are parsed once per target instead of once per unit. Only
# third-party headers go in, so editing our own headers recompiles no more than before. Only the
# libraries of twenty units and more get one: a precompiled header costs two or three units to
# build and is read whole (150 MB and more) by every unit that uses it, which saves a unit of the
# widget libraries about a tenth of its time and a small unit (most tests) nothing or less.
#
#   rododez_precompile(<target> [CORE] [WIDGETS] [COROUTINES] [FLATBUFFERS])
#
# The standard library always; CORE: Qt Core; WIDGETS: Qt Widgets (with CORE); COROUTINES: QCoro;
# FLATBUFFERS: the FlatBuffers runtime. A target names only what it links.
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

function(rododez_precompile target)
  if(NOT RODODEZ_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "CORE;WIDGETS;COROUTINES;FLATBUFFERS" "" "" ${ARGN})
  if(ARG_WIDGETS)
    set(ARG_CORE ON)
  endif()
  set(headers ${rododez_pch_base})
  foreach(part CORE WIDGETS COROUTINES FLATBUFFERS)
    if(ARG_${part})
      string(TOLOWER ${part} lower)
      list(APPEND headers ${rododez_pch_${lower}})
    endif()
  endforeach()
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
