// The browser host's imports: thin calls into the page (twirl_page.js, as
// Module.page), which owns the canvas, the clock and the end screen.
mergeInto(LibraryManager.library, {
  // Yields: the program's stack is unwound and rewound when wake is called.
  twirl_wait__deps: ['$Asyncify'],
  twirl_wait: function (how, ms) {
    Asyncify.handleSleep(function (wake) {
      Module.page.wait(how, ms, wake);
    });
  },

  twirl_show: function (indices, colours, frame) {
    Module.page.show(HEAPU8, indices, colours, frame);
  },

  twirl_trace: function (line, length) {
    Module.page.trace(UTF8ToString(line, length));
  },

  twirl_end: function (terminated, exitCode, text, textLength, attributes, colours, cursorRow, cursorColumn,
                       haltReason) {
    Module.page.end({
      terminated: terminated !== 0,
      exitCode: exitCode,
      text: UTF8ToString(text, textLength),
      attributes: HEAPU8.slice(attributes, attributes + 2000),
      colours: HEAPU8.slice(colours, colours + 48),
      cursorRow: cursorRow,
      cursorColumn: cursorColumn,
      haltReason: UTF8ToString(haltReason),
    });
  },
});
