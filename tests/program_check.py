"""What the Python checks that run the program share: where the tree, the
program and a fixture folder are, and the folder's manifest."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def locate(folder):
    """The source tree, the program (TESSARY_SOURCE_DIR and TESSARY_CLI, else
    this tree's dev build) and tests/fixtures/FOLDER."""
    source = os.environ.get("TESSARY_SOURCE_DIR") or os.path.dirname(HERE)
    cli = os.environ.get("TESSARY_CLI") or os.path.join(source, "build", "dev", "cli", "tessary")
    return source, cli, os.path.join(source, "tests", "fixtures", folder)


def read_manifest(fixtures):
    """The folder's manifest.json, or None after saying why it cannot be read."""
    try:
        with open(os.path.join(fixtures, "manifest.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        print("cannot read the manifest: %s" % e)
        return None
