// GenerateImage, GenerateMusic and GenerateVideo against the loopback account-server fake.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "fakes/account_server.h"
#include "fakes/golden_bodies.h"
#include "services/account/account_session.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
namespace fake = fakes::account;
using fakes::ScriptedResponse;

// Starts each test signed in to a loopback server with a model chosen for all three kinds, so a
// test only undoes the part it is about. The tools read the session through the same pointer the
// test holds, so a later session_->set or session_->clear takes effect on the next call.
class MediaToolTest : public testing::ToolTest {
 protected:
  // Members are built before this body runs, so the server already has its address when the
  // session is given it.
  MediaToolTest() {
    session_->set({server_.base_url(), "token-1", "refresh-1", "alice"});
    context_.server_auth = session_;
    context_.image_model = "img-1";
    context_.video_model = "vid-1";
    context_.music_model = "music-3.0";
  }

  ToolResult image(const Json& args) { return call("GenerateImage", args); }
  ToolResult video(const Json& args) { return call("GenerateVideo", args); }
  ToolResult music(const Json& args) { return call("GenerateMusic", args); }

  // The JSON body of the last request to `path`.
  Json last_body(std::string_view path) const {
    // Later matches overwrite earlier ones, so the newest request wins. Requests without a JSON
    // body are passed over, and with no match the result is JSON null, which makes the caller's
    // comparison fail.
    Json body;
    for (const auto& request : server_.requests()) {
      if (request.path == path && request.json) body = *request.json;
    }
    return body;
  }

  fakes::FakeServer server_;
  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
};

// The definitions the model reads: the schemas as their tables give them (no "default"
// members), the descriptions' dashes, literal "\n" and their unterminated last line.
TEST(MediaToolDefinitions, SchemasAndDescriptions) {
  // The whole schema is compared, so an extra or missing member anywhere fails. Key order does not
  // matter to this comparison, but the order of the enum values does.
  EXPECT_EQ(kGenerateImageTool.input_schema(), Json::parse(R"json(
      {"type": "object", "required": ["prompt"], "properties": {
        "prompt": {"type": "string",
                   "description": "Detailed English prompt for the image generation model"},
        "aspect_ratio": {"type": "string", "enum": ["1:1", "16:9", "9:16", "3:4", "4:3"],
                         "description": "Desired aspect ratio of the output image"},
        "n": {"type": "integer", "minimum": 1, "maximum": 4,
              "description": "Number of image variations to generate"}}})json"));
  EXPECT_EQ(kGenerateVideoTool.input_schema(), Json::parse(R"json(
      {"type": "object", "required": ["prompt"], "properties": {
        "prompt": {"type": "string",
                   "description": "Detailed English prompt for the video generation model (shot description, camera movement, lighting, style)"},
        "seconds": {"type": "integer", "minimum": 1, "maximum": 15,
                    "description": "Clip duration in seconds (max 15 per call)"},
        "resolution": {"type": "string", "enum": ["480p", "720p", "1080p", "4k"],
                       "description": "Output resolution; higher costs more credits per second"},
        "image": {"type": "string",
                  "description": "Optional absolute path to a character reference image for consistency"}}})json"));
  // Checked in parts instead of as a whole: the required list, one type, one description, and the
  // size of each property below.
  const Json music = kGenerateMusicTool.input_schema();
  EXPECT_EQ(music["required"], Json::array({"prompt"}));
  EXPECT_EQ(music["properties"]["instrumental"]["type"], "boolean");
  EXPECT_EQ(music["properties"]["lyrics"]["description"],
            "歌词（演唱模式必填，纯音乐忽略）：每行一句，用 \\n 分隔，支持 "
            "[Verse]/[Chorus]/[Intro]/[Bridge]/[Outro] 结构标签");
  for (const char* name : {"prompt", "lyrics", "instrumental", "title"}) {
    EXPECT_EQ(music["properties"][name].size(), 2U) << name;  // type and description only
  }

  struct Row {
    const Tool& tool;
    const char* name;
    const char* dash_after;  // the words before its U+2014
  };
  // Each dash is looked for together with the words before it, so a hyphen typed in that place, or
  // a dash found only elsewhere, does not pass.
  for (const Row& row : {Row{kGenerateImageTool, "GenerateImage", "describing the image "},
                         Row{kGenerateVideoTool, "GenerateVideo", "describing the shot "},
                         Row{kGenerateMusicTool, "GenerateMusic", "music description "}}) {
    const std::string description(row.tool.description());
    EXPECT_EQ(row.tool.name(), row.name);
    EXPECT_FALSE(row.tool.is_read_only());
    EXPECT_NE(description.find(std::string(row.dash_after) + "\u2014"), std::string::npos)
        << row.name;
    EXPECT_NE(description.back(), '\n') << row.name;
    EXPECT_NE(description.find("\n\nUsage:\n- prompt (required): "), std::string::npos) << row.name;
  }
  EXPECT_NE(std::string(kGenerateMusicTool.description())
                .find("separated by \\n \u2014 REQUIRED when instrumental is false"),
            std::string::npos);
}

// Pins the complete request for one image call: method, path, headers and raw body.
TEST_F(MediaToolTest, AnImagePostsTheSortedBodyWithTheBearer) {
  // The base address ends in two extra slashes, yet the path seen below has just one at its start,
  // so trailing slashes must be dropped before the path is joined on.
  session_->set({server_.base_url() + "//", "token-1", "refresh-1", "alice"});
  fake::add_media(server_, fake::image_urls_answer({"a", "b"}));
  const ToolResult result =
      image({{"prompt", "A red fox in snow."}, {"aspect_ratio", "16:9"}, {"n", 3}});
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_EQ(
      result.text(),
      "图片生成完成（16:9，3 张）。请把以下图片以 `![描述](URL)` 单行格式呈现给用户：\n1. a\n2. b");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // Compared as text, not as parsed JSON, so sorted keys, the lack of spaces and the 1.0 spelling
  // all count. The prompt's own full stop is removed before ". Aspect ratio: 16:9" is added, which
  // avoids "snow.. Aspect", and n = 3 adds the sentence about variations.
  EXPECT_EQ(requests[0].body,
            R"({"max_tokens":4096,"messages":[{"content":"A red fox in snow. Aspect ratio: 16:9. )"
            R"(Generate 3 different variations.","role":"user"}],"model":"img-1","stream":false,)"
            R"("temperature":1.0})");
}

// Two shapes of answer are told apart here: text from the model is passed on as it stands, while
// bare addresses become a numbered list.
TEST_F(MediaToolTest, TheModelsContentIsTheAnswerWhenItIsNotBlank) {
  fake::add_media(server_, fake::whole_answer("![fox](https://x/f.png)"));
  const ToolResult result = image({{"prompt", "fox"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.text(),
            "图片生成完成（1:1，1 张）。以下为模型返回内容，请把其中的图片以 `![描述](URL)` "
            "单行格式呈现给用户：\n![fox](https://x/f.png)");

  // A content of one space counts as blank, so the tool falls back to the address beside "choices"
  // and lists it.
  fake::add_media(server_, ScriptedResponse::json(
                               200, R"({"choices":[{"message":{"content":" "}}],"url":"u"})"));
  EXPECT_EQ(image({{"prompt", "fox"}}).text(),
            "图片生成完成（1:1，1 张）。请把以下图片以 `![描述](URL)` 单行格式呈现给用户：\n1. u");
}

struct ImageArgsCase {
  const char* name;
  Json args;
  std::string content;  // sent
  std::string head;     // the success text's opening
};

class ImageArgsTest : public MediaToolTest, public ::testing::WithParamInterface<ImageArgsCase> {};

// Each row checks both ends of a call: the prompt text that was sent and the ratio and count the
// user is told. The two must agree on the value that was finally used.
TEST_P(ImageArgsTest, DefaultsAndBounds) {
  fake::add_media(server_, fake::image_urls_answer({"a"}));
  const ToolResult result = image(GetParam().args);
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_TRUE(result.text().starts_with(GetParam().head)) << result.text();
  EXPECT_EQ(last_body("/v1/chat/completions")["messages"][0]["content"], GetParam().content);
}

// A whole-number n is clamped to 1 to 4: 0 becomes 1 and 9 becomes 4. 2.0 and "3" are not JSON
// integers, so they give the default 1, and a count of 1 adds no variations sentence. An empty
// ratio gives 1:1, but an unlisted one such as 21:9 is sent unchanged. Trailing stops are
// stripped, the ideographic one too, so ".." leaves nothing before ". Aspect ratio". In "fox. "
// the final blank shields the stop, which gives "fox. . Aspect".
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageArgsTest,
    ::testing::Values(
        ImageArgsCase{"NZero",
                      {{"prompt", "p"}, {"n", 0}},
                      "p. Aspect ratio: 1:1",
                      "图片生成完成（1:1，1 张）"},
        ImageArgsCase{"NNine",
                      {{"prompt", "p"}, {"n", 9}},
                      "p. Aspect ratio: 1:1. Generate 4 different variations.",
                      "图片生成完成（1:1，4 张）"},
        ImageArgsCase{"NFraction",
                      {{"prompt", "p"}, {"n", 2.0}},
                      "p. Aspect ratio: 1:1",
                      "图片生成完成（1:1，1 张）"},
        ImageArgsCase{"NText",
                      {{"prompt", "p"}, {"n", "3"}},
                      "p. Aspect ratio: 1:1",
                      "图片生成完成（1:1，1 张）"},
        ImageArgsCase{"EmptyRatio",
                      {{"prompt", "p"}, {"aspect_ratio", ""}},
                      "p. Aspect ratio: 1:1",
                      "图片生成完成（1:1，"},
        ImageArgsCase{"RatioOutsideTheList",
                      {{"prompt", "p"}, {"aspect_ratio", "21:9"}},
                      "p. Aspect ratio: 21:9",
                      "图片生成完成（21:9，"},
        ImageArgsCase{
            "IdeographicStop", {{"prompt", "一只狐狸。"}}, "一只狐狸. Aspect ratio: 1:1", "图片"},
        ImageArgsCase{"StopAndBlank", {{"prompt", "fox. "}}, "fox. . Aspect ratio: 1:1", "图片"},
        ImageArgsCase{"OnlyStops", {{"prompt", ".."}}, ". Aspect ratio: 1:1", "图片"}),
    [](const auto& row) { return std::string(row.param.name); });

// The opening reports n = 2 although three addresses came back, and all three are still listed.
// Neither number is adjusted to the other.
TEST_F(MediaToolTest, TheListNamesTheRequestedCountWhateverCameBack) {
  fake::add_media(server_, fake::image_urls_answer({"a", "b", "c"}));
  EXPECT_EQ(
      image({{"prompt", "p"}, {"n", 2}}).text(),
      "图片生成完成（1:1，2 张）。请把以下图片以 `![描述](URL)` 单行格式呈现给用户：\n1. a\n2. "
      "b\n3. c");
}

// Everything is wrong at the start, and one fault is mended at a time, so each text shows which
// check ran first. A blank prompt and one that is not a string get the same answer.
TEST_F(MediaToolTest, ChecksComeInOrderPromptModelSession) {
  context_.image_model.clear();
  session_->clear();
  EXPECT_EQ(image({{"prompt", "  \n"}}).text(), "缺少必填参数 prompt（英文提示词）");
  EXPECT_EQ(image({{"prompt", 5}}).text(), "缺少必填参数 prompt（英文提示词）");
  EXPECT_EQ(image({{"prompt", "p"}}).text(),
            "未选择图片生成模型：请在输入框上方的模型菜单「图片生成」列表中选择一个模型后重试。");
  context_.image_model = " ";  // white space alone is a model
  EXPECT_EQ(image({{"prompt", "p"}}).text(), "未登录，请先登录账号后再使用图片生成");
  // The session is still cleared here, so getting the model text proves that the model is checked
  // before the sign-in for video, and below for music too.
  context_.video_model.clear();
  EXPECT_EQ(video({{"prompt", "p"}}).text(),
            "未选择视频生成模型：请在输入框上方的模型菜单「视频生成」列表中选择一个模型后重试。");
  context_.music_model.clear();
  // Without instrumental the call would stop at the lyrics check, which comes before the model
  // check.
  EXPECT_EQ(music({{"prompt", "p"}, {"instrumental", true}}).text(),
            "未选择音乐生成模型：请在输入框上方的模型菜单「音乐生成」列表中选择一个模型后重试。");
  // A refused call must cost nothing, so none of the calls above may have reached the server.
  EXPECT_TRUE(server_.requests().empty());
}

// The models stay set, so the missing session is the first check that can fail.
TEST_F(MediaToolTest, SignedOutEachKindSaysItsOwnText) {
  session_->clear();
  EXPECT_EQ(video({{"prompt", "p"}}).text(), "未登录，请先登录账号后再使用视频生成");
  EXPECT_EQ(music({{"prompt", "p"}, {"instrumental", true}}).text(),
            "未登录，请先登录账号后再使用音乐生成");
}

// Three sources for the error text: a fixed sentence for 401, the message from the answer for 500,
// and the status with the raw body when the answer is plain text.
TEST_F(MediaToolTest, FailedStatusesAreMappedAsTheLoopMapsThem) {
  fake::add_media(server_, ScriptedResponse::json(401, R"({"message":"expired"})"));
  const ToolResult expired = image({{"prompt", "p"}});
  EXPECT_FALSE(expired.ok());
  // The server's own word "expired" is not shown.
  EXPECT_EQ(expired.text(), "登录已过期，请重新登录");
  EXPECT_EQ(server_.requests().size(), 1U);

  // A fresh server keeps the 401 scripted above, and the request already logged, out of the next
  // two checks.
  fakes::FakeServer other;
  session_->set({other.base_url(), "t", "r", "u"});
  fake::add_media(other, fake::status_answer(500, "上游故障"));
  EXPECT_EQ(video({{"prompt", "p"}}).text(), "上游故障");
  fake::add_music(other, ScriptedResponse::text(418, "teapot"));
  EXPECT_EQ(music({{"prompt", "p"}, {"instrumental", true}}).text(), "服务端返回 418: teapot");
}

// A successful second answer and a refresh answer are both ready, so a tool that retried or
// refreshed would show it through a different text, a second request or a changed token.
TEST_F(MediaToolTest, AnExpiredTokenIsNeitherRefreshedNorSentAgain) {
  fake::add_music(server_, ScriptedResponse::json(401, R"({"message":"expired"})"));
  fake::add_music(server_, ScriptedResponse::json(200, R"({"audio":"https://x/a.mp3"})"));
  fake::add_refresh(server_, fake::refresh_answer("token-2"));
  EXPECT_EQ(music({{"prompt", "p"}, {"instrumental", true}}).text(), "登录已过期，请重新登录");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, fake::kMusicPath);
  EXPECT_EQ(session_->get()->token, "token-1");
}

// Covers answers with a success status that still give no usable address, and the borderline one
// that does.
TEST_F(MediaToolTest, UnreadableAndAddresslessAnswers) {
  fake::add_media(server_, ScriptedResponse::text(200, "<html>"));
  const std::string unreadable = image({{"prompt", "p"}}).text();
  EXPECT_TRUE(unreadable.starts_with("图片生成响应解析失败: ")) << unreadable;
  // The parser's wording is not pinned; it is enough that some detail follows the prefix.
  EXPECT_GT(unreadable.size(), std::string("图片生成响应解析失败: ").size());

  // 201 is accepted like 200. An empty string inside the "urls" array still counts as an entry, so
  // the list has a bare "1. ".
  fake::add_media(server_, ScriptedResponse::json(201, R"({"urls":[""]})"));
  EXPECT_EQ(image({{"prompt", "p"}}).text(),
            "图片生成完成（1:1，1 张）。请把以下图片以 `![描述](URL)` 单行格式呈现给用户：\n1. ");

  // A 3-byte character at bytes 1 499 to 1 501 of the answer: the excerpt stops before it.
  const std::string long_answer = R"({"k":")" + std::string(1492, 'a') + "中\"}";
  // The opening {"k":" takes 6 bytes and the letters 1492, so 1498 bytes come before the 3-byte
  // character. Cutting after byte 1499 or 1500 would leave part of it and make the text invalid
  // UTF-8.
  fake::add_media(server_, ScriptedResponse::json(200, long_answer));
  EXPECT_EQ(video({{"prompt", "p"}}).text(),
            "视频生成响应无法解析出视频地址，原始响应：" + long_answer.substr(0, 1498));
  // Unlike an empty entry in "urls", an empty "url" counts as no address, and a short answer is
  // quoted whole.
  fake::add_media(server_, ScriptedResponse::json(200, R"({"url":""})"));
  EXPECT_EQ(image({{"prompt", "p"}}).text(),
            R"(图片生成响应无法解析出图片地址，原始响应：{"url":""})");
}

// A connection that fails has a text of its own, apart from those for bad statuses and unreadable
// answers.
TEST_F(MediaToolTest, NoAnswerIsTheRequestFailure) {
  int port = 0;
  {
    // The inner block matters: the server must be destroyed before the call, so that the port it
    // held no longer has a listener.
    fakes::FakeServer gone;
    port = gone.port();
  }
  session_->set({"http://127.0.0.1:" + std::to_string(port), "t", "r", "u"});
  const std::string text = music({{"prompt", "p"}, {"instrumental", true}}).text();
  EXPECT_TRUE(text.starts_with("音乐生成请求失败: ")) << text;
  EXPECT_GT(text.size(), std::string("音乐生成请求失败: ").size());
}

struct VideoArgsCase {
  const char* name;
  Json args;
  std::string content;
};

class VideoArgsTest : public MediaToolTest, public ::testing::WithParamInterface<VideoArgsCase> {};

// The scripted answer is the same for each row, as only the sent prompt and model are of interest
// here.
TEST_P(VideoArgsTest, DefaultsAndBounds) {
  fake::add_media(server_, ScriptedResponse::json(200, R"({"images":"https://x/v.mp4"})"));
  const ToolResult result = video(GetParam().args);
  ASSERT_TRUE(result.ok()) << result.text();
  const Json body = last_body("/v1/chat/completions");
  EXPECT_EQ(body["messages"][0]["content"], GetParam().content);
  EXPECT_EQ(body["model"], "vid-1");
}

// Whole seconds are clamped to 1 to 15, so 0 becomes 1 and 40 becomes 15. 7.5 and "8" are neither
// rounded nor parsed but replaced by the default 15, and an empty resolution becomes 720p. The
// image path names no real file, yet the call succeeds and the prompt does not mention it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoArgsTest,
    ::testing::Values(VideoArgsCase{"Defaults",
                                    {{"prompt", "A cat jumps."}},
                                    "A cat jumps. Video duration: 15 seconds. Resolution: 720p."},
                      VideoArgsCase{"ZeroSeconds",
                                    {{"prompt", "p"}, {"seconds", 0}},
                                    "p. Video duration: 1 seconds. Resolution: 720p."},
                      VideoArgsCase{"FortySeconds",
                                    {{"prompt", "p"}, {"seconds", 40}},
                                    "p. Video duration: 15 seconds. Resolution: 720p."},
                      VideoArgsCase{"FractionalSeconds",
                                    {{"prompt", "p"}, {"seconds", 7.5}},
                                    "p. Video duration: 15 seconds. Resolution: 720p."},
                      VideoArgsCase{"TextSeconds",
                                    {{"prompt", "p"}, {"seconds", "8"}},
                                    "p. Video duration: 15 seconds. Resolution: 720p."},
                      VideoArgsCase{"EightSecondsIn4k",
                                    {{"prompt", "p"}, {"seconds", 8}, {"resolution", "4k"}},
                                    "p. Video duration: 8 seconds. Resolution: 4k."},
                      VideoArgsCase{"EmptyResolution",
                                    {{"prompt", "p"}, {"resolution", ""}},
                                    "p. Video duration: 15 seconds. Resolution: 720p."},
                      VideoArgsCase{"ImageIgnored",
                                    {{"prompt", "p"}, {"image", "/no/such/file.png"}},
                                    "p. Video duration: 15 seconds. Resolution: 720p."}),
    [](const auto& row) { return std::string(row.param.name); });

// "images" holds a plain string here, not an array, and is still taken as one address. The opening
// shows the requested 8 seconds and the default resolution.
TEST_F(MediaToolTest, AVideoAddressUnderImagesIsListed) {
  fake::add_media(server_, ScriptedResponse::json(200, R"({"images":"https://x/v.mp4"})"));
  EXPECT_EQ(
      video({{"prompt", "p"}, {"seconds", 8}}).text(),
      "视频片段生成完成（8 秒，720p）。请把以下视频以可播放形式呈现给用户：\n1. https://x/v.mp4");
  // The prompt text differs by kind: this one asks for a storyboard prompt, the image tool for an
  // English one.
  EXPECT_EQ(video({{"prompt", ""}}).text(), "缺少必填参数 prompt（英文分镜提示词）");
}

// Covers the instrumental form of the request, then the refusals, which need no further scripted
// answer.
TEST_F(MediaToolTest, MusicBodiesAndTheirChecks) {
  fake::add_music(server_, ScriptedResponse::json(200, R"({"audio_url":"b","audio":"a"})"));
  const ToolResult result =
      music({{"prompt", "流行音乐。"}, {"instrumental", true}, {"title", "t"}});
  ASSERT_TRUE(result.ok()) << result.text();
  // The answer names audio_url first, but the list starts with the address under "audio", so the
  // order does not follow the answer.
  EXPECT_EQ(result.text(),
            "音乐生成完成（纯音乐）。请把以下音频链接以可播放形式呈现给用户：\n1. a\n2. b");
  const Json body = last_body("/v1/music/generations");
  // The five members are the four checked below and request_id; the title is not sent.
  EXPECT_EQ(body.size(), 5U);
  // The closing stop stays, as nothing is appended to a music prompt, unlike those for images and
  // videos.
  EXPECT_EQ(body["prompt"], "流行音乐。");
  EXPECT_EQ(body["lyrics"], "");
  EXPECT_EQ(body["instrumental"], true);
  EXPECT_EQ(body["model"], "music-3.0");
  // The raw text is needed for the key order, which is lost once the body is parsed.
  const std::string sent = server_.requests().back().body;
  EXPECT_TRUE(sent.starts_with(R"({"instrumental":true,"lyrics":"","model":"music-3.0",)")) << sent;

  const char* lyrics_text =
      "演唱模式（有人声）需要歌词：请先创作完整歌词（可用 [Verse]/[Chorus] "
      "等结构标签），再调用本工具。纯音乐请设置 instrumental=true。";
  context_.music_model.clear();  // the lyrics are checked before the model
  EXPECT_EQ(music({{"prompt", "p"}}).text(), lyrics_text);
  // The string "true" is not the boolean, so the call counts as sung and needs lyrics. Lyrics of
  // blanks and line breaks alone count as missing.
  EXPECT_EQ(music({{"prompt", "p"}, {"instrumental", "true"}}).text(), lyrics_text);
  EXPECT_EQ(music({{"prompt", "p"}, {"lyrics", " \n\n "}}).text(), lyrics_text);
  EXPECT_EQ(music({{"lyrics", "la"}}).text(), "缺少必填参数 prompt（音乐风格/情绪描述）");
}

// One scripted answer serves both calls, so only the request id should differ between the two
// bodies.
TEST_F(MediaToolTest, EveryMusicCallSendsAFreshRequestId) {
  fake::add_music(server_, fake::whole_answer("done"));
  std::set<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    const ToolResult result = music({{"prompt", "p"}, {"lyrics", "[Verse]\nla"}});
    ASSERT_TRUE(result.ok()) << result.text();
    EXPECT_EQ(result.text(),
              "音乐生成完成（演唱）。以下为模型返回内容，请把其中的音频链接以可播放形式呈现给用户："
              "\ndone");
    const std::string id = last_body("/v1/music/generations")["request_id"];
    // The shape of a version 4 UUID: 36 characters in lower-case hex with hyphens. Index 14 is the
    // version digit, after 8 + 1 + 4 + 1 characters.
    EXPECT_EQ(id.size(), 36U);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    EXPECT_EQ(id[14], '4');
    ids.insert(id);
  }
  // A set drops duplicates, so a size of 2 means the ids differ.
  EXPECT_EQ(ids.size(), 2U);
  EXPECT_EQ(last_body("/v1/music/generations")["lyrics"], "[Verse]\nla");
}

// Compares complete bodies with stored ones, so a change to any member of either request shows up
// here.
TEST_F(MediaToolTest, VideoAndMusicPostTheGoldenBodies) {
  fake::add_media(server_, fake::whole_answer("https://x/v.mp4"));
  fake::add_music(server_, fake::whole_answer("https://x/m.mp3"));
  ASSERT_TRUE(video({{"prompt", "A fox runs."}, {"seconds", 5}, {"resolution", "720p"}}).ok());
  ASSERT_TRUE(music({{"prompt", "雪中的狐狸"}, {"lyrics", "[Verse]\nla"}}).ok());
  const auto requests = server_.requests();
  // The log keeps the order of the calls: video at 0, music at 1.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_TRUE(fakes::matches_golden_body("media_video", requests[0].body)) << requests[0].body;
  const std::string id = last_body("/v1/music/generations")["request_id"];
  // The id is new on each run, so it is swapped for a fixed placeholder before the comparison.
  const std::string music_body = fakes::masked(requests[1].body, {{"{REQUEST_ID}", id}});
  EXPECT_TRUE(fakes::matches_golden_body("media_music", music_body)) << music_body;
}

}  // namespace
}  // namespace quenlow::services::tools
