// The theme the main window reports.
run(async () => {
  report({theme: await call('window.theme')});
});
