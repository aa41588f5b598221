// Stands first on the include path of code that must stay free of widgets
// (see trasvio_forbid_widgets in cmake/TrasvioHelpers.cmake): every header of
// this Qt module includes this one, so any of them stops the compile here.
// Such code returns an outcome; the window or page that calls it shows it.
#error "a widget module in code that must stay free of widgets"
