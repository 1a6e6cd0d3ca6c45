// Lets a test page send results back to the test: each call is one POST to the portal's
// /__report, which the test reads from the portal's request log.
window.bedReport = function (data) {
    return fetch("/__report", {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(data),
    });
};
