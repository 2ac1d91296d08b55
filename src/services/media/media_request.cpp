/*
 * Turns a media prompt or a ready request body into one HTTP call and its answer into text or a
 * list of addresses. The kind picks a fixed MediaSpec, which supplies the path, the time-outs, the
 * JSON pointers and the failure texts used on the way. request_media drives the steps in order:
 * session test, sending, status, parsing, the model's own content, then addresses. Whatever step
 * fails ends in a MediaError whose text starts from that spec or from the upstream mapping. The
 * remaining functions are pure helpers that share nothing but constants.
 */
#include "services/media/media_request.h"

#include <exception>
#include <utility>

#include "services/account/account_client.h"
#include "services/account/inference_client.h"
#include "services/account/upstream_error.h"
#include "support/http/client.h"
#include "support/json/json.h"
#include "support/json/lookup.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::media {
namespace {

constexpr std::uint32_t kChatMediaMaxTokens = 4096;
constexpr double kChatMediaTemperature = 1.0;

// Each path is tried even after an earlier one matched, so an answer holding both "/images" and
// "/data" yields the addresses of both, in this order.
constexpr std::string_view kImagePaths[] = {"/images",
                                            "/data",
                                            "/urls",
                                            "/image_url",
                                            "/url",
                                            "/choices/0/images",
                                            "/choices/0/message/images"};
constexpr std::string_view kMusicPaths[] = {"/audio",
                                            "/audio_url",
                                            "/data",
                                            "/urls",
                                            "/url",
                                            "/choices/0/audio",
                                            "/choices/0/message/audio"};
constexpr std::string_view kVideoPaths[] = {"/videos",
                                            "/images",
                                            "/data",
                                            "/urls",
                                            "/video_url",
                                            "/url",
                                            "/choices/0/videos",
                                            "/choices/0/message/videos"};

// The initialisers are positional and the last five are plain texts of one type, so a swapped pair
// would still compile. Their order has to follow the fields of MediaSpec, and the three texts
// ending in a colon and the excerpt text are prefixes that fail() completes.
const MediaSpec kImage{
    kChatCompletionsPath,
    std::chrono::minutes(5),
    kImagePaths,
    "未选择图片生成模型：请在输入框上方的模型菜单「图片生成」列表中选择一个模型后重试。",
    "未登录，请先登录账号后再使用图片生成",
    "图片生成请求失败: ",
    "图片生成响应解析失败: ",
    "图片生成响应无法解析出图片地址，原始响应："};
const MediaSpec kMusic{
    kMusicGenerationsPath,
    std::chrono::minutes(10),
    kMusicPaths,
    "未选择音乐生成模型：请在输入框上方的模型菜单「音乐生成」列表中选择一个模型后重试。",
    "未登录，请先登录账号后再使用音乐生成",
    "音乐生成请求失败: ",
    "音乐生成响应解析失败: ",
    "音乐生成响应无法解析出音频地址，原始响应："};
const MediaSpec kVideo{
    kChatCompletionsPath,
    std::chrono::minutes(15),
    kVideoPaths,
    "未选择视频生成模型：请在输入框上方的模型菜单「视频生成」列表中选择一个模型后重试。",
    "未登录，请先登录账号后再使用视频生成",
    "视频生成请求失败: ",
    "视频生成响应解析失败: ",
    "视频生成响应无法解析出视频地址，原始响应："};

// Being noreturn lets request_media call this at the end of a catch block and still rely on
// `response` and `answer` being set below it.
[[noreturn]] void fail(std::string_view prefix, std::string_view detail) {
  throw MediaError(std::string(prefix) + std::string(detail));
}

// The model's own content when it is not blank.
std::optional<std::string> non_blank(std::optional<std::string> content) {
  // Trimming serves the test only; content that passes is returned with its surrounding white
  // space.
  if (!content || text::trim(*content).empty()) return std::nullopt;
  return content;
}

// One attempt at the kind's endpoint: a prompt through the inference client, a body of the
// endpoint's own through the account client.
http::ResponseStream open_media(const account::AccountClient& client, const MediaSpec& spec,
                                MediaBody body, const runtime::CancellationToken& cancel) {
  // The alternative held by `body` picks the client, while the kind picks the path, so the caller
  // has to pair them: a ChatMedia given with kMusic would go to the music endpoint.
  if (ChatMedia* prompt = std::get_if<ChatMedia>(&body)) {
    const records::Conversation messages = {records::user_message(std::move(prompt->content))};
    return account::InferenceClient(client).open(chat_media_request(messages, prompt->model),
                                                 {.path = spec.path,
                                                  .connect_timeout = kMediaConnectTimeout,
                                                  .total_timeout = spec.total_timeout,
                                                  .refresh_on_401 = false},
                                                 cancel);
  }
  account::AccountCall call{spec.path, std::move(std::get<std::string>(body))};
  call.connect_timeout = kMediaConnectTimeout;
  call.total_timeout = spec.total_timeout;
  call.refresh_on_401 = false;  // one attempt: a 401 is answered like any other failed status
  return client.open(call, cancel);
}

}  // namespace

const MediaSpec& media_spec(MediaKind kind) {
  switch (kind) {
    case MediaKind::kImage:
      return kImage;
    case MediaKind::kMusic:
      return kMusic;
    case MediaKind::kVideo:
      // Video leaves the switch to the final return, so the function returns a value on every path
      // without a default label.
      break;
  }
  return kVideo;
}

MediaAnswer request_media(const account::AccountClient& client, MediaKind kind, MediaBody body,
                          const runtime::CancellationToken& cancel) {
  const MediaSpec& spec = media_spec(kind);
  if (!client.signed_in()) throw MediaError(std::string(spec.no_session));
  // An optional lets the stream be created inside the try block and still be used after it.
  std::optional<http::ResponseStream> response;
  try {
    response.emplace(open_media(client, spec, std::move(body), cancel));
  } catch (const account::AccountError& error) {
    // The session can also turn out to be missing while the request is being opened, after the
    // test above passed; both cases give the same text.
    if (error.kind() == account::AccountError::Kind::kSignedOut) {
      throw MediaError(std::string(spec.no_session));
    }
    fail(spec.send_failed, error.detail());
  }

  // Read before the body is taken, because into_response() consumes the stream and the status is
  // still needed for the mapping.
  const int status = response->status();
  if (!response->head().is_success()) {
    std::string text;
    try {
      text = std::move(*response).into_response().text();
    } catch (const http::Error&) {
      // An unreadable body counts as empty.
    }
    throw MediaError(account::map_upstream_error(static_cast<std::uint16_t>(status), text));
  }

  std::string text;
  json::Value answer;
  // One handler covers both a body that breaks off and a body that is not JSON. Parsing comes
  // before the content is looked at, so a malformed answer is reported as unreadable.
  try {
    text = response->read_body();
    answer = json::parse(text);
  } catch (const std::exception& error) {
    fail(spec.unreadable, error.what());
  }
  // Content wins over addresses: an answer with the text "done" and a filled "/images" returns the
  // text and an empty list.
  if (std::optional<std::string> content = non_blank(account::first_choice_content(text))) {
    return {std::move(content), {}};
  }
  std::vector<std::string> urls = collect_media_urls(answer, spec.answer_paths);
  if (urls.empty()) fail(spec.no_address, raw_response_excerpt(answer));
  return {std::nullopt, std::move(urls)};
}

records::ChatCompletionRequest chat_media_request(const records::Conversation& messages,
                                                  std::string_view model) {
  // Streaming is off because request_media reads the body whole and parses it as a single JSON
  // document.
  return {.messages = messages,
          .model = model,
          .max_tokens = kChatMediaMaxTokens,
          .stream = false,
          .temperature = kChatMediaTemperature};
}

std::string chat_media_body(std::string_view model, std::string_view content) {
  const records::Conversation messages = {records::user_message(std::string(content))};
  return records::request_body_text(chat_media_request(messages, model));
}

std::optional<std::string> answer_content(const json::Value& answer) {
  // The value is written back to text because first_choice_content reads text; request_media
  // passes its raw body instead and avoids this step.
  return non_blank(account::first_choice_content(json::dump(answer)));
}

std::vector<std::string> collect_media_urls(const json::Value& answer,
                                            std::span<const std::string_view> paths) {
  std::vector<std::string> urls;
  for (const std::string_view path : paths) {
    const json::Value* found = json::find_pointer(answer, path);
    if (found == nullptr) continue;
    // An empty string directly under a path is dropped, but inside an array it is kept:
    // {"url":"","data":["",{"url":"a"}]} with the image paths gives "" and "a".
    if (found->is_string()) {
      if (!found->get_ref<const std::string&>().empty()) urls.push_back(found->get<std::string>());
      continue;
    }
    // An object directly under a path adds nothing; only objects that are array elements are
    // searched for "url".
    if (!found->is_array()) continue;
    for (const json::Value& element : *found) {
      if (element.is_string()) {
        urls.push_back(element.get<std::string>());
      } else if (const std::string* url = json::find_string(element, "url")) {
        urls.push_back(*url);
      }
    }
  }
  return urls;
}

std::string raw_response_excerpt(const json::Value& answer) {
  const std::string whole = json::dump(answer);
  // The result owns its bytes, since `whole` ends with this function.
  return std::string(text::truncate_bytes(whole, kExcerptBytes));
}

std::string number_lines(const std::vector<std::string>& texts) {
  std::string lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The line feed goes before each text but the first, so the result has no trailing one and an
    // empty list gives "".
    if (i > 0) lines += '\n';
    lines += std::to_string(i + 1) + ". " + texts[i];
  }
  return lines;
}

std::string strip_trailing_full_stops(std::string_view text) {
  // The ideographic stop takes three bytes in UTF-8 and has to be removed as a unit, or a broken
  // character would remain.
  constexpr std::string_view kIdeographic = "\xE3\x80\x82";  // 。
  // Looping handles mixed endings: "ok.。." loses three stops and becomes "ok", while "ok. " keeps
  // its stop because it ends in a blank.
  while (true) {
    if (text.ends_with('.')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographic)) {
      text.remove_suffix(kIdeographic.size());
    } else {
      return std::string(text);
    }
  }
}

}  // namespace quenlow::services::media
