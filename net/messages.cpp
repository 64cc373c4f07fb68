#include "messages.h"

namespace net {

const TagInfo& tagInfo(Tag tag)
{
    return kServerTags[static_cast<std::size_t>(tag)];
}

std::string_view tagText(Tag tag)
{
    return tagInfo(tag).text;
}

std::optional<Tag> findTag(std::string_view message, Tag first)
{
    for (auto i = static_cast<std::size_t>(first); i < kServerTags.size(); ++i)
        if (message.find(kServerTags[i].text) != std::string_view::npos)
            return kServerTags[i].tag;
    return std::nullopt;
}

std::string_view payloadOf(std::string_view message, Tag tag)
{
    const std::size_t start = tagInfo(tag).payloadStart;
    if (start == 0 || message.size() < start)
        return {};
    return message.substr(start - 1);
}

std::ostream& operator<<(std::ostream& out, Tag tag)
{
    return out << tagText(tag);
}

} // namespace net
