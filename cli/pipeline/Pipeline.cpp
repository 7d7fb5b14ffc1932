#include "cli/pipeline/Pipeline.h"

namespace tarnwerk::cli
{

Status LoadFile(const Input& input, std::string bytes, const FileKind*& kind, Page& page,
                std::unique_ptr<LoadedFile>& file)
{
    kind = KindOf(input.Path, bytes);
    if (kind == nullptr && NamedAsPage(input.Path))
    {
        // Said, as a page that is not read could hide an address that a browser shows.
        page.Bytes = std::move(bytes);
        return Status::Failure(
                   "named as a page, but binary by its content (control bytes that no page holds); not read")
            .InFile(input.Path);
    }
    if (kind == nullptr)
        return {};
    Status loaded = kind->Load(std::move(bytes), page, file);
    if (loaded.Ok())
        return loaded;
    loaded.InFile(input.Path);
    if (loaded.Offset() && !page.LineStarts.empty())
    {
        const LineColumn position = Locate(page, *loaded.Offset());
        loaded.At(position.Line, position.Column);
    }
    return loaded;
}

} // namespace tarnwerk::cli
