// The composer's text: the attached images, the slash and @ menus, and the text area with the
// mirror of skill chips behind it.
import { CloseIcon } from "../controls/icons";
import { MentionMenu, SlashMenu } from "./ComposerMenus";
import { InputMirror } from "./InputMirror";
import type { Composer } from "./useComposer";
import { IconButton } from "../controls/IconButton";

function AttachedImages({ composer }: { composer: Composer }) {
  const { images, remove } = composer.attachments;
  if (images.length === 0) return null;
  return (
    <div className="q-composer-attachments">
      {images.map((image, index) => (
        <div key={index} className="q-composer-thumb">
          <img src={image.data} alt={image.name} />
          <IconButton className="q-composer-thumb-remove" onClick={() => remove(index)} label="移除图片">
            <CloseIcon size={10} />
          </IconButton>
        </div>
      ))}
    </div>
  );
}

export function ComposerText({ composer }: { composer: Composer }) {
  const { input, menus } = composer;
  return (
    <>
      <AttachedImages composer={composer} />
      {menus.mention && <MentionMenu onChoose={composer.chooseMention} />}
      {menus.slash && <SlashMenu onChoose={composer.chooseSlash} />}
      <div className="q-composer-input">
        <InputMirror ref={input.mirror} text={input.text} />
        <textarea
          ref={input.area}
          className="q-composer-textarea"
          rows={1}
          value={input.text}
          placeholder={composer.placeholder}
          aria-label="输入消息"
          spellCheck={false}
          onChange={(event) => composer.onTextChange(event.target)}
          onKeyDown={composer.onKeyDown}
          onScroll={(event) => {
            if (input.mirror.current) input.mirror.current.scrollTop = event.currentTarget.scrollTop;
          }}
          onPaste={composer.attachments.onPaste}
          onFocus={() => composer.setFocused(true)}
          onBlur={() => composer.setFocused(false)}
        />
      </div>
    </>
  );
}
