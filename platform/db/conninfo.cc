#include "platform/db/conninfo.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

using Span = std::pair<size_t, size_t>;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool same_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The length of a postgres(ql):// scheme in any case at the start, else 0.
size_t postgres_scheme(std::string_view text) {
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (same_upper(text.substr(0, scheme.size()), scheme)) return scheme.size();
  }
  return 0;
}

struct ConninfoDeleter {
  void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};

// libpq's reading of the string; null when it refuses it.
std::unique_ptr<PQconninfoOption, ConninfoDeleter> parse(std::string_view text) {
  std::string s = libpq_conninfo(text);
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(PQconninfoParse(s.c_str(), &error));
  // The error can quote the string, password included: it is not shown.
  PQfreemem(error);
  return options;
}

// The password of scheme://user:password@host. libpq ends the user part at
// the first "@" before any "/"; a password that holds "/" or "@" as written
// ends at the last "@" before the query. Both readings are masked.
void user_part_spans(std::string_view text, std::vector<Span>* spans) {
  size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return;
  const size_t start = scheme + 3;
  size_t first = text.find_first_of("@/", start);
  size_t query = text.find('?', start);
  size_t last = text.rfind('@', query == std::string_view::npos ? text.npos : query);
  for (size_t at : {first, last}) {
    if (at == std::string_view::npos || at < start || text[at] != '@') continue;
    size_t colon = text.find(':', start);
    if (colon != std::string_view::npos && colon < at) spans->emplace_back(colon + 1, at);
  }
}

// password= parameters of a URI's query: each value up to "&" or "#".
void query_spans(std::string_view text, std::vector<Span>* spans) {
  size_t query = text.find('?', text.find("://"));
  if (query == std::string_view::npos) return;
  for (size_t pos = query + 1; pos < text.size();) {
    size_t end = text.find_first_of("&#", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(pos, end - pos);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && same_upper(pair.substr(0, eq), "password")) {
      spans->emplace_back(pos + eq + 1, end);
    }
    pos = end + 1;
  }
}

// The values of password keywords in key=value pairs, read as libpq reads
// them: a value is quoted ('...', backslash escapes) or runs to a blank.
void keyword_spans(std::string_view text, std::vector<Span>* spans) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && is_space(text[i])) ++i;
    size_t key = i;
    while (i < n && text[i] != '=' && !is_space(text[i])) ++i;
    std::string_view keyword = text.substr(key, i - key);
    while (i < n && is_space(text[i])) ++i;
    if (i >= n || text[i] != '=') return;  // libpq refuses the rest
    ++i;
    while (i < n && is_space(text[i])) ++i;
    size_t value = i;
    size_t value_end;
    if (i < n && text[i] == '\'') {
      value = ++i;
      while (i < n && text[i] != '\'') i += (text[i] == '\\' && i + 1 < n) ? 2 : 1;
      value_end = std::min(i, n);
      if (i < n) ++i;  // the closing quote
    } else {
      while (i < n && !is_space(text[i])) i += (text[i] == '\\' && i + 1 < n) ? 2 : 1;
      value_end = std::min(i, n);
    }
    if (same_upper(keyword, "password") && value_end > value) {
      spans->emplace_back(value, value_end);
    }
  }
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool is_postgres_conninfo(std::string_view text) {
  if (postgres_scheme(text) > 0) return true;
  return text.find('=') != std::string_view::npos && parse(text) != nullptr;
}

std::string libpq_conninfo(std::string_view text) {
  std::string s(text);
  size_t scheme = postgres_scheme(text);
  std::transform(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(scheme), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string read_write_conninfo(std::string_view text) {
  if (!is_postgres_conninfo(text)) return std::string(text);
  auto options = parse(text);
  if (!options) return std::string(text);
  std::string out;
  auto add = [&out](std::string_view keyword, std::string_view value) {
    if (!out.empty()) out += ' ';
    out.append(keyword).append("='");
    for (char c : value) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    out += '\'';
  };
  for (PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    std::string_view keyword = o->keyword;
    if (keyword == "target_session_attrs" || o->val == nullptr) continue;
    add(keyword, o->val);
  }
  add("target_session_attrs", "read-write");
  return out;
}

std::vector<std::pair<size_t, size_t>> password_spans(std::string_view text) {
  std::vector<Span> spans;
  if (text.find("://") != std::string_view::npos) {
    user_part_spans(text, &spans);
    query_spans(text, &spans);
  } else {
    keyword_spans(text, &spans);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<Span> merged;
  for (const Span& s : spans) {
    if (!merged.empty() && s.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, s.second);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

std::string redact_uri(std::string_view text) {
  std::string out(text);
  auto spans = password_spans(text);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    out.replace(it->first, it->second - it->first, "****");
  }
  return out;
}

std::string scrub_secrets(std::string message, std::string_view text) {
  std::vector<std::string> secrets;
  for (auto [begin, end] : password_spans(text)) {
    std::string_view written = text.substr(begin, end - begin);
    secrets.emplace_back(written);
    secrets.push_back(percent_decoded(written));
  }
  if (auto options = parse(text)) {
    for (PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
      if (std::string_view(o->keyword) == "password" && o->val != nullptr)
        secrets.push_back(o->val);
    }
  }
  // Longest first, so that a secret inside another is not masked in part.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t pos = 0; (pos = message.find(secret, pos)) != std::string::npos;) {
      message.replace(pos, secret.size(), "****");
      pos += 4;
    }
  }
  return message;
}

}  // namespace platform
