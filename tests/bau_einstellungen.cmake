# The internal-build settings are checked when configuring
# (cmake/bau_pruefen.cmake); these cases run that check as tests.
# Each case is "name:stamp:channel:outcome" (an empty stamp or channel is not set).
foreach(fall IN ITEMS
    "leer:::gut" "stempel:2026-03-01.1200::gut" "kanal::intern_2-b:gut" "beide:2025-12-31.2359:beta:gut"
    "ohne_uhrzeit:2026-03-01:kanal:falsch" "einstelliger_monat:2026-3-01.1200::falsch"
    "uhrzeit_mit_doppelpunkt:2026-03-01.12:00::falsch" "minute_60:2026-03-01.1260::falsch"
    "nur_zahl:9::falsch" "kanal_mit_schraegstrich::a/b:falsch" "kanal_punkte::..:falsch"
    "kanal_mit_punkt::a.b:falsch" "kanal_mit_leerzeichen::a b:falsch")
  string(REPLACE ":" ";" teile "${fall}")
  list(LENGTH teile n)
  list(GET teile 0 name)
  math(EXPR letzter "${n} - 1")
  list(GET teile ${letzter} erwartet)
  # The stamp may hold ":" itself; the channel never does.
  math(EXPR kanalStelle "${n} - 2")
  list(GET teile ${kanalStelle} kanal)
  math(EXPR stempelLaenge "${n} - 3")
  list(SUBLIST teile 1 ${stempelLaenge} stempelTeile)
  list(JOIN stempelTeile ":" stempel)
  add_test(NAME bau_einstellungen_${name}
    COMMAND ${CMAKE_COMMAND} -DSTEMPEL=${stempel} -DKANAL=${kanal} -P ${CMAKE_SOURCE_DIR}/cmake/bau_pruefen.cmake)
  set_tests_properties(bau_einstellungen_${name} PROPERTIES LABELS unit)
  if(erwartet STREQUAL "falsch")
    set_tests_properties(bau_einstellungen_${name} PROPERTIES WILL_FAIL TRUE)
  endif()
endforeach()
