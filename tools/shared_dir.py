"""Finds the shared material (font metrics, glyph list) the table
generators read.  Standard library only.

The material sits in a folder named shared beside the repository.  A linked
worktree lives elsewhere, so for one the folder beside the main working tree
is tried as well.
"""

import os
import subprocess


def repo_root():
    """The working tree that holds the tools folder."""
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shared_path(root, *parts):
    """shared/PARTS beside root, or beside the main working tree of a linked
    worktree; the first of the two when neither exists."""
    candidates = [os.path.join(root, "..", "shared", *parts)]
    try:
        common = subprocess.run(
            ["git", "-C", root, "rev-parse", "--path-format=absolute", "--git-common-dir"],
            capture_output=True, text=True, check=True).stdout.strip()
        candidates.append(os.path.join(os.path.dirname(common), "..", "shared", *parts))
    except (OSError, subprocess.CalledProcessError):
        pass
    for c in candidates:
        if os.path.exists(c):
            return os.path.normpath(c)
    return os.path.normpath(candidates[0])
