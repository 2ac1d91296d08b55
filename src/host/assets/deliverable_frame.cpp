#include "host/assets/deliverable_frame.h"

namespace quenlow::host::assets {

namespace {

// Takes one HTML text from the parent only; writing it erases this listener with the rest of
// the document, so the deliverable's own scripts start on a clean window, one without peer
// connections (document.write keeps the window, so what is deleted here stays deleted).
constexpr std::string_view kDocument =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>"
    "delete window.RTCPeerConnection;delete window.webkitRTCPeerConnection;"
    "addEventListener(\"message\",function(e){"
    "if(e.source!==parent||!e.data||typeof e.data.quenlowDeliverable!==\"string\")return;"
    "document.open();document.write(e.data.quenlowDeliverable);document.close();});"
    "parent.postMessage({quenlowDeliverableReady:true},\"*\");"
    "</script></body></html>";

constexpr std::string_view kPolicy =
    "sandbox allow-scripts; default-src 'none'; script-src 'unsafe-inline'; "
    "style-src 'unsafe-inline'; img-src data: blob:; media-src data: blob:; font-src data: blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'";

// An empty connection allowlist: no address at all for the frame and the documents it makes
// itself (srcdoc, about:blank), preconnect, DNS prefetch, WebRTC's STUN and TURN servers and
// name lookups included, which the content-security policy does not reach.
constexpr std::string_view kConnectionAllowlist = "()";

}  // namespace

std::string_view deliverable_frame_document() {
  return kDocument;
}

std::string_view deliverable_frame_policy() {
  return kPolicy;
}

std::vector<std::pair<std::string, std::string>> deliverable_frame_headers() {
  return {
      {"Content-Type", "text/html; charset=utf-8"},
      {"Content-Security-Policy", std::string(kPolicy)},
      {"Connection-Allowlist", std::string(kConnectionAllowlist)},
      {"Cache-Control", "no-store"},
  };
}

}  // namespace quenlow::host::assets
