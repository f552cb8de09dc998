#pragma once

// What the recordings list tells its owner, the main window.
class MediaListServiceDelegate
{
public:
    virtual ~MediaListServiceDelegate() = default;

    // mediaList has changed.
    virtual void didChangeList() = 0;
    // Sent after every add, for every file and folder visited: whether any recording file has
    // been found so far.
    virtual void didUpdateWithHasList(bool hasList) = 0;
};
