#include "cli/messages.h"

#include <cstdlib>

#include "search/walk.h"

namespace orvalen::cli {

namespace {

struct MessagePair {
  std::string_view english;
  std::string_view chinese;
};

constexpr MessagePair kMessages[] = {
    {"option %1 needs a value", "选项 %1 需要一个值"},
    {"option %1 takes no value", "选项 %1 不带值"},
    {"unknown option %1", "未知的选项 %1"},
    {"unknown archive kind '%1' (use %2)", "未知的压缩文档类型“%1”（可用 %2）"},
    {"--max-archive-size needs a size such as 500k, 10M or 2G, not '%1'",
     "--max-archive-size 需要 500k、10M 或 2G 这样的大小，而不是“%1”"},
    {"--max-depth needs a whole number, not '%1'", "--max-depth 需要一个整数，而不是“%1”"},
    {"DIR is empty", "DIR 为空"},
    {"--null and --json can't be used together", "--null 和 --json 不能同时使用"},
    {"missing PATTERN", "缺少 PATTERN"},
    {"too many arguments", "参数过多"},
    {"PATTERN is empty", "PATTERN 为空"},
    {"FOLDER is empty", "FOLDER 为空"},
    {"bad regular expression: %1", "正则表达式无效：%1"},
    {"Try 'orvalen-find --help'.", "请试试“orvalen-find --help”。"},
    {"write error: %1", "写入错误：%1"},
    {"cannot search %1: %2", "无法搜索 %1：%2"},
    {"cannot extract to %1: %2", "无法解压到 %1：%2"},
};

struct StatusPair {
  std::string_view walk;  // as the walk words it
  std::string_view english;
};

constexpr StatusPair kStatusWords[] = {{kStatusSearching, "Searching  "},
                                       {kStatusScanning, "Scanning  "}};

bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

TextLanguage MessageLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* chosen = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  if (!IsSet(chosen)) return TextLanguage::kEnglish;
  const std::string_view name(chosen);
  return name.starts_with("zh") ? TextLanguage::kChinese : TextLanguage::kEnglish;
}

TextLanguage MessageLanguageFromEnvironment() {
  return MessageLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string Message(TextLanguage language, std::string_view english,
                    std::initializer_list<std::string_view> args) {
  std::string_view pattern = english;
  if (language == TextLanguage::kChinese) {
    for (const MessagePair& pair : kMessages) {
      if (pair.english == english) pattern = pair.chinese;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const auto index = static_cast<std::size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
      text += *(args.begin() + index);
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string StatusText(TextLanguage language, std::string_view status) {
  if (language == TextLanguage::kEnglish) {
    for (const StatusPair& pair : kStatusWords) {
      if (status.starts_with(pair.walk)) {
        return std::string(pair.english) + std::string(status.substr(pair.walk.size()));
      }
    }
  }
  return std::string(status);
}

}  // namespace orvalen::cli
